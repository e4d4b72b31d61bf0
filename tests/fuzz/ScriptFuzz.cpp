// Fuzzes the script parser: any text is either a list of commands or one error naming its
// line, and the argument array of every `call` it accepts is one the Java part can take.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/jni/JavaValue.h"
#include "host/script/Script.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const host::Script script = host::parseScript(std::string(fuzz::asText(data, size)), "fuzz.txt");
    if (!script.error.empty()) {
        if (!script.commands.empty() || script.error.rfind("fuzz.txt:", 0) != 0) std::abort();
        return 0;
    }
    for (const host::ScriptCommand& command : script.commands) {
        if (command.line < 1) std::abort();
        if (command.kind != host::ScriptCommand::Kind::Call) continue;
        std::vector<host::JavaValue> args;
        std::string error;
        if (!host::parseJsonArray(command.body, args, error)) std::abort();
    }
    return 0;
}

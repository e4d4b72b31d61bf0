// Fuzzes the parse of Java-call arguments (`call NAME JSON-ARRAY`): any text is either refused
// with a reason or read into values whose JSON form (as the journal writes it) reads back as
// as many values. (A number may come back as another kind: a whole double is written as an
// integer, and a long one may move by its last digit.)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/jni/JavaValue.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<host::JavaValue> values;
    std::string error;
    if (!host::parseJsonArray(fuzz::asText(data, size), values, error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    const auto readBack = [&](const std::vector<host::JavaValue>& from, std::vector<host::JavaValue>& to) {
        const std::string json = host::toJson(from);
        if (host::parseJsonArray(json, to, error)) return;
        std::fprintf(stderr, "%s does not read back: %s\n", json.c_str(), error.c_str());
        std::abort();
    };
    std::vector<host::JavaValue> again;
    readBack(values, again);
    if (again.size() != values.size()) std::abort();
    return 0;
}

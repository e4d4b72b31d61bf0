// Fuzzes the reply path: an envelope as the "httpresponse" observers read it, the reply data
// inside it with every reader, and the envelope's own round trip.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/base/Values.h"
#include "game/bridge/HttpEnvelope.h"
#include "game/bridge/ReplyReader.h"

namespace {

std::size_t readEverything(const ReplyObject& object, int depth) {
    std::size_t seen = 0;
    for (const char* name : {"status", "error", "pid", "valid", "devid", "rank", "backup", "name", "city", "cont", "scr"}) {
        seen += object.text(name).size();
        seen += object.number(name) != 0 ? 1 : 0;
    }
    if (depth < 3) {
        for (const ReplyObject& element : object.list("list")) seen += readEverything(element, depth + 1);
        seen += readEverything(object.object("data"), depth + 1);
    }
    return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    // As an envelope: the command and the data, then the data as a reply.
    engine::Text* payload = engine::Text::create(input);
    const HttpEnvelope reply = HttpEnvelope::read(static_cast<engine::Ref*>(payload));
    const ReplyReader replyData(reply.data);
    volatile std::size_t sink = readEverything(replyData.root(), 0) + reply.command.size();

    // As reply data straight away.
    const ReplyReader direct(input);
    sink = sink + readEverything(direct.root(), 0) + (direct.succeeded() ? 1 : 0);
    (void)sink;

    // Whatever the body, the envelope carries it back unchanged.
    const HttpEnvelope back = HttpEnvelope::read(HttpEnvelope::make(input, input));
    if (back.data != input || back.command != input) std::abort();

    engine::AutoreleasePool::instance().drain();
    return 0;
}

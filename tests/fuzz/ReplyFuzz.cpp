// Fuzzes the reply path: the desktop HTTP service's check of a reply body, which must agree
// with the game's own reader; an envelope as the "httpresponse" observers read it and the
// reply data inside it with every reader; and the envelope's round trip.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/base/Values.h"
#include "game/bridge/HttpEnvelope.h"
#include "game/bridge/ReplyReader.h"
#include "host/desktop/HttpService.h"
#include "tests/fuzz/FuzzSupport.h"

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
    const std::string_view input = fuzz::asText(data, size);

    // What the HTTP service lets through, the game reads as a reply; what it stops, the game
    // would not have read either.
    const ReplyReader direct(input);
    if (host::isJsonObject(input) != direct.parsed()) std::abort();
    volatile std::size_t sink = readEverything(direct.root(), 0) + (direct.succeeded() ? 1 : 0);

    // As an envelope: the command and the data, then the data as a reply.
    engine::Text* payload = engine::Text::create(input);
    const HttpEnvelope reply = HttpEnvelope::read(static_cast<engine::Ref*>(payload));
    const ReplyReader replyData(reply.data);
    sink = sink + readEverything(replyData.root(), 0) + reply.command.size();
    (void)sink;

    // Whatever the body, the envelope carries it back unchanged.
    const HttpEnvelope back = HttpEnvelope::read(HttpEnvelope::make(input, input));
    if (back.data != input || back.command != input) std::abort();

    engine::AutoreleasePool::instance().drain();
    return 0;
}

// Fuzzes the service's reading of a request body: the depth scan, the strict parse and every
// kind of member read, as the handlers read them.
#include <cstdint>
#include <string>
#include <string_view>

#include "service/api/RequestBody.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto body = service::RequestBody::parse(text, error);
    if (!body) return 0;
    std::string value;
    int whole = 0;
    double number = 0;
    for (const char* name : {"game", "did", "name", "city", "cont", "data", "pid", "uid", "pass", "email", "report"})
        body->text(name, value, 64 * 1024, error);
    for (const char* name : {"count", "asc", "cat", "type"}) body->integer(name, whole, -5, 1000, error);
    body->number("scr", number, 0, 1e12, error);
    return 0;
}

// Fuzzes the configuration reader: any file gives a configuration (never a crash), and so does
// any environment; the credential, which goes into a header line, holds no control character.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/desktop/DesktopConfig.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(fuzz::asText(data, size));
    const auto file = fuzz::writeFile("zorbolt.conf", text);
    // An input starting with '!' also sets every variable the reader asks for to its first line.
    const std::optional<std::string> variable =
        text.starts_with('!') ? std::optional<std::string>(text.substr(1, text.find('\n') - 1)) : std::nullopt;
    const host::DesktopConfig config = host::DesktopConfig::load({file}, [&](const std::string&) { return variable; });
    for (const unsigned char c : config.service.credential) {
        if (c < 0x20 || c == 0x7f) std::abort();
    }
    return 0;
}

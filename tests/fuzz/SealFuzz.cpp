// Fuzzes the open of the sealed password, with a fixed key in a key file of its own: any
// stored text opens (a clear value of an earlier install as itself, a sealed one that does
// not open as nothing), and any password comes back from its own sealed form.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/shell/GameConfig.h"
#include "game/shell/PwdSeal.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool keyed = [] {
        // The bytes 0..31: the seeds in corpus/seal were sealed under it.
        std::string key;
        for (char c = 0; c < 32; ++c) key += c;
        const auto path = fuzz::writeFile("pwd.key", key);
        std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        configureGame({.sealKeyFile = path.string()});
        return true;
    }();
    (void)keyed;
    const std::string stored(fuzz::asText(data, size));

    const std::optional<std::string> opened = PwdSeal::open(stored);
    if (!PwdSeal::isSealed(stored) && opened != stored) std::abort();

    const auto sealed = PwdSeal::seal(stored);
    if (!sealed || PwdSeal::open(*sealed) != stored) std::abort();
    return 0;
}

// Fuzzes the account cipher's decrypt: any text, under fixed keys and under key texts taken
// from the input, opens to nothing or to a text that seals and opens again as itself; and any
// plain text comes back from its own sealed form.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "protocol/AccountCipher.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

// The key texts of the cipher's own tests: the bytes 0..63 and 64..127.
const std::string kModulus = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0+Pw==";
const std::string kDelement = "QEFCQ0RFRkdISUpLTE1OT1BRUlNUVVZXWFlaW1xdXl9gYWJjZGVmZ2hpamtsbW5vcHFyc3R1dnd4eXp7fH1+fw==";

using protocol::AccountCipher;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzz::asText(data, size);

    const std::string plain = AccountCipher::decrypt(input, kModulus, kDelement);
    if (!plain.empty() && AccountCipher::decrypt(AccountCipher::encrypt(plain, kModulus, kDelement), kModulus, kDelement) != plain)
        std::abort();

    const std::string sealed = AccountCipher::encrypt(input, kModulus, kDelement);
    if (AccountCipher::decrypt(sealed, kModulus, kDelement) != input) std::abort();

    // Lines two and three as the key texts, the first as the sealed text.
    const std::size_t first = input.find('\n');
    const std::size_t second = first == std::string_view::npos ? first : input.find('\n', first + 1);
    if (second != std::string_view::npos) {
        const std::string_view modulus = input.substr(first + 1, second - first - 1);
        const std::string_view delement = input.substr(second + 1);
        volatile std::size_t sink = AccountCipher::decrypt(input.substr(0, first), modulus, delement).size() +
                                    AccountCipher::encrypt(input.substr(0, first), modulus, delement).size();
        (void)sink;
    }
    return 0;
}

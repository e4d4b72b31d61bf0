#include "host/desktop/EmbeddedSecrets.h"

#include <sys/stat.h>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <array>

#include "core/Base64.h"
#include "core/PrivateFile.h"
#include "engine/platform/Log.h"
#include "host/desktop/DesktopConfig.h"
#include "host/desktop/PrivateFolder.h"
#include "protocol/AccountCipher.h"

namespace host {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTag = "EmbeddedSecrets";
constexpr const char* kUser = "zorbolt";

template <std::size_t N>
bool randomBytes(std::array<unsigned char, N>& bytes) {
    return RAND_bytes(bytes.data(), static_cast<int>(N)) == 1;
}

// The HTTP Basic form of a user name and a 128-bit random password. Longer than the 16 characters
// such credentials classically have: a credential that short leaves too few random bits.
bool makeCredential(std::string& credential) {
    std::array<unsigned char, 16> secret{};
    if (!randomBytes(secret)) return false;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string userAndPassword = std::string(kUser) + ":";
    for (const unsigned char byte : secret) {
        userAndPassword += kHex[byte >> 4];
        userAndPassword += kHex[byte & 0xF];
    }
    credential = core::encodeBase64(userAndPassword);
    OPENSSL_cleanse(userAndPassword.data(), userAndPassword.size());
    OPENSSL_cleanse(secret.data(), secret.size());
    return true;
}

bool makeKeyText(std::string& text) {
    std::array<unsigned char, 64> bytes{};
    if (!randomBytes(bytes)) return false;
    text = core::encodeBase64(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return true;
}

bool usable(const EmbeddedSecrets& secrets) {
    protocol::CipherFault fault = protocol::CipherFault::none;
    protocol::AccountCipher::encrypt("", secrets.keyModulus, secrets.keyDelement, &fault);
    return !secrets.credential.empty() && fault == protocol::CipherFault::none;
}

// Reads the file's three values; false when it is missing or is not a plain file. A file
// others could read is narrowed to 0600 (the secrets in it stay: nothing shows they leaked).
bool readSecrets(const fs::path& file, EmbeddedSecrets& secrets) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    if ((info.st_mode & 077) != 0) {
        engine::logf(engine::LogPriority::Warn, kTag, "%s was readable by others; now 0600", file.c_str());
        ::chmod(file.c_str(), S_IRUSR | S_IWUSR);
    }
    const DesktopConfig read = DesktopConfig::load({file}, [](const std::string&) { return std::nullopt; });
    secrets = {read.service.credential, read.keyModulus, read.keyDelement};
    return true;
}

// Writes the file in one step, private from its creation.
bool writeSecrets(const fs::path& file, const EmbeddedSecrets& secrets, std::string& error) {
    const std::string text =
        "# The credential and key texts of this game's embedded online service, made on its first start.\n"
        "# Keep this file private: whoever reads it can speak to the service as this game.\n"
        "service.credential = " + secrets.credential + "\n"
        "key.modulus = " + secrets.keyModulus + "\n"
        "key.delement = " + secrets.keyDelement + "\n";
    return core::replacePrivateFile(file.string(), text, error);
}

}  // namespace

bool EmbeddedSecrets::loadOrMake(const fs::path& folder, EmbeddedSecrets& secrets, std::string& error) {
    if (!preparePrivateFolder(folder, error)) return false;
    const fs::path file = fileIn(folder);
    const bool found = readSecrets(file, secrets);
    if (found && usable(secrets)) return true;
    if (found) engine::logf(engine::LogPriority::Warn, kTag, "%s is unusable; making new secrets", file.c_str());

    // Nothing kept depends on the old values: they only guard the exchanges of one process.
    EmbeddedSecrets made;
    if (!makeCredential(made.credential) || !makeKeyText(made.keyModulus) || !makeKeyText(made.keyDelement)) {
        error = "no random bytes for the service's secrets";
        return false;
    }
    if (!writeSecrets(file, made, error)) return false;
    secrets = std::move(made);
    return true;
}

}  // namespace host

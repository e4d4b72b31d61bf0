// AES-256-GCM sealing of the stored credential, and its key file.
#include "game/shell/PwdSeal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "engine/platform/Log.h"
#include "game/bridge/base64.h"
#include "game/shell/GameConfig.h"

namespace {

constexpr const char* kTag = "PwdSeal";
constexpr std::size_t kKeySize = 32;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
// Binds a sealed value to its use, so it cannot pass for some other sealed text.
constexpr std::string_view kContext = "zorbolt/gameData/pwd";

// The key bytes, wiped when they go.
struct Key {
    std::array<unsigned char, kKeySize> bytes{};
    Key() = default;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

struct FileCloser {
    int fd;
    ~FileCloser() { if (fd >= 0) ::close(fd); }
};

void fail(const char* what, const std::string& path) {
    engine::logf(engine::LogPriority::Error, kTag, "%s %s: %s", what, path.c_str(), std::strerror(errno));
}

bool writeAll(int fd, const unsigned char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Reads the key; false when the file is missing (errno ENOENT) or is not a key.
bool readKeyFile(const std::string& path, Key& key, bool& malformed) {
    malformed = false;
    const FileCloser file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
    if (file.fd < 0) return false;
    struct stat info {};
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != static_cast<off_t>(kKeySize)) {
        malformed = true;
        return false;
    }
    if ((info.st_mode & 077) != 0) {
        engine::logf(engine::LogPriority::Warn, kTag, "key file %s was readable by others; now 0600", path.c_str());
        ::fchmod(file.fd, S_IRUSR | S_IWUSR);
    }
    std::size_t got = 0;
    while (got < kKeySize) {
        const ssize_t n = ::read(file.fd, key.bytes.data() + got, kKeySize - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) { malformed = true; return false; }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// Makes a new key file in one step: written in full beside it, then put in place.
bool createKeyFile(const std::string& path, Key& key, bool replace) {
    if (RAND_bytes(key.bytes.data(), static_cast<int>(kKeySize)) != 1) {
        engine::log(engine::LogPriority::Error, kTag, "no random bytes for a new key");
        return false;
    }
    const std::string temporary = path + ".new";
    ::unlink(temporary.c_str());
    {
        const FileCloser file{::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR)};
        if (file.fd < 0) { fail("cannot create key file", temporary); return false; }
        if (!writeAll(file.fd, key.bytes.data(), kKeySize) || ::fsync(file.fd) != 0) {
            fail("cannot write key file", temporary);
            ::unlink(temporary.c_str());
            return false;
        }
    }
    // link never replaces a key another process made meanwhile; rename replaces a broken one.
    const bool placed = replace ? ::rename(temporary.c_str(), path.c_str()) == 0
                                : ::link(temporary.c_str(), path.c_str()) == 0;
    const int placeError = errno;
    ::unlink(temporary.c_str());
    if (placed) return true;
    bool malformed = false;
    if (placeError == EEXIST && readKeyFile(path, key, malformed)) return true;
    errno = placeError;
    fail("cannot place key file", path);
    return false;
}

bool loadKey(Key& key, bool createWhenMissing) {
    const std::string& path = gameConfig().sealKeyFile;
    if (path.empty()) {
        engine::log(engine::LogPriority::Error, kTag, "no key file configured");
        return false;
    }
    bool malformed = false;
    if (readKeyFile(path, key, malformed)) return true;
    if (!malformed && errno != ENOENT) { fail("cannot read key file", path); return false; }
    if (!createWhenMissing) {
        engine::logf(engine::LogPriority::Error, kTag, "key file %s is %s", path.c_str(), malformed ? "broken" : "missing");
        return false;
    }
    if (malformed) engine::logf(engine::LogPriority::Warn, kTag, "key file %s is broken; making a new one", path.c_str());
    return createKeyFile(path, key, malformed);
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

}  // namespace

std::optional<std::string> PwdSeal::seal(std::string_view plain) {
    if (plain.empty()) return std::string();
    Key key;
    if (!loadKey(key, true)) return std::nullopt;
    std::string sealed(kNonceSize + plain.size() + kTagSize, '\0');
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    if (RAND_bytes(out, static_cast<int>(kNonceSize)) != 1) return std::nullopt;
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int length = 0;
    int finalLength = 0;
    const bool ok = context &&
        EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), out) == 1 &&
        EVP_EncryptUpdate(context.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(kContext.data()),
                          static_cast<int>(kContext.size())) == 1 &&
        EVP_EncryptUpdate(context.get(), out + kNonceSize, &length, reinterpret_cast<const unsigned char*>(plain.data()),
                          static_cast<int>(plain.size())) == 1 &&
        EVP_EncryptFinal_ex(context.get(), out + kNonceSize + length, &finalLength) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                            out + kNonceSize + plain.size()) == 1;
    if (!ok) {
        engine::log(engine::LogPriority::Error, kTag, "sealing failed");
        return std::nullopt;
    }
    return std::string(kPrefix) + base64::base64_encode(out, static_cast<unsigned int>(sealed.size()));
}

std::optional<std::string> PwdSeal::open(std::string_view stored) {
    if (!isSealed(stored)) return std::string(stored);
    const std::string bytes = base64::base64_decode(stored.substr(kPrefix.size()));
    if (bytes.size() < kNonceSize + kTagSize) {
        engine::log(engine::LogPriority::Error, kTag, "stored pwd is not a sealed value");
        return std::nullopt;
    }
    Key key;
    if (!loadKey(key, false)) {
        engine::log(engine::LogPriority::Error, kTag, "stored pwd cannot be opened without its key");
        return std::nullopt;
    }
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t textSize = bytes.size() - kNonceSize - kTagSize;
    std::string plain(textSize, '\0');
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    std::array<unsigned char, kTagSize> tag{};
    std::memcpy(tag.data(), in + kNonceSize + textSize, kTagSize);
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int length = 0;
    int finalLength = 0;
    const bool ok = context &&
        EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), in) == 1 &&
        EVP_DecryptUpdate(context.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(kContext.data()),
                          static_cast<int>(kContext.size())) == 1 &&
        EVP_DecryptUpdate(context.get(), out, &length, in + kNonceSize, static_cast<int>(textSize)) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tag.data()) == 1 &&
        EVP_DecryptFinal_ex(context.get(), out + length, &finalLength) == 1;
    if (!ok) {
        OPENSSL_cleanse(plain.data(), plain.size());
        engine::log(engine::LogPriority::Error, kTag, "stored pwd does not open (wrong key or damaged)");
        return std::nullopt;
    }
    return plain;
}

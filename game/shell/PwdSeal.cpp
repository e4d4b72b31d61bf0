// AES-256-GCM sealing of the stored credential, and its key file.
#include "game/shell/PwdSeal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/Aes256Gcm.h"
#include "core/Base64.h"
#include "core/PrivateFile.h"
#include "engine/platform/Log.h"
#include "game/shell/GameConfig.h"

namespace {

namespace gcm = core::aes256gcm;

constexpr const char* kTag = "PwdSeal";
constexpr std::size_t kKeySize = gcm::kKeyBytes;
// Binds a sealed value to its use, so it cannot pass for some other sealed text.
constexpr std::string_view kContext = "zorbolt/gameData/pwd";

using Key = gcm::Key;

// Closes the key file on every way out of readKeyFile. A failed open has nothing to close, so its
// errno reaches loadKey unchanged.
struct FileCloser {
    int fd;
    ~FileCloser() { if (fd >= 0) ::close(fd); }
};

// Prints errno as it stands, so it has to be called before anything else can change it.
void fail(const char* what, const std::string& path) {
    engine::logf(engine::LogPriority::Error, kTag, "%s %s: %s", what, path.c_str(), std::strerror(errno));
}

// Reads the key; false when the file is missing (errno ENOENT) or is not a key.
bool readKeyFile(const std::string& path, Key& key, bool& malformed) {
    malformed = false;
    // With O_NOFOLLOW a symbolic link in the key's place makes open fail with an error other than
    // ENOENT, so loadKey reports it and does not make a new key.
    const FileCloser file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
    if (file.fd < 0) return false;
    struct stat info {};
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != static_cast<off_t>(kKeySize)) {
        malformed = true;
        return false;
    }
    // The mask picks the group and other permission bits: mode 0644 leaves 044 and is tightened,
    // 0600 leaves 0.
    if ((info.st_mode & 077) != 0) {
        engine::logf(engine::LogPriority::Warn, kTag, "key file %s was readable by others; now 0600", path.c_str());
        ::fchmod(file.fd, S_IRUSR | S_IWUSR);
    }
    std::size_t got = 0;
    // read may deliver fewer bytes than asked, so the loop goes on until the key is full. An
    // interrupted call is repeated; an early end of file or another error marks the key as
    // malformed.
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
    if (!gcm::randomKey(key)) {
        engine::log(engine::LogPriority::Error, kTag, "no random bytes for a new key");
        return false;
    }
    const std::string temporary = path + ".new";
    ::unlink(temporary.c_str());
    std::string error;
    if (!core::writeNewPrivateFile(temporary, std::string_view(reinterpret_cast<const char*>(key.bytes.data()), kKeySize),
                                   error)) {
        engine::logf(engine::LogPriority::Error, kTag, "key file: %s", error.c_str());
        return false;
    }
    // link never replaces a key another process made meanwhile; rename replaces a broken one.
    const bool placed = replace ? ::rename(temporary.c_str(), path.c_str()) == 0
                                : ::link(temporary.c_str(), path.c_str()) == 0;
    // Saved at once because the unlink below may overwrite errno, which decides what happens next.
    const int placeError = errno;
    ::unlink(temporary.c_str());
    if (placed) return true;
    bool malformed = false;
    // Another process placed its key first. Reading it replaces the random key made above, so both
    // processes seal with the same one.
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
    // An unreadable file, for instance one without permission, may still hold a good key, so it is
    // reported and left alone. Only a missing or malformed file goes on to be created.
    if (!malformed && errno != ENOENT) { fail("cannot read key file", path); return false; }
    if (!createWhenMissing) {
        engine::logf(engine::LogPriority::Error, kTag, "key file %s is %s", path.c_str(), malformed ? "broken" : "missing");
        return false;
    }
    if (malformed) engine::logf(engine::LogPriority::Warn, kTag, "key file %s is broken; making a new one", path.c_str());
    // malformed doubles as the replace flag: a broken file is renamed over, a missing one is
    // linked into place.
    return createKeyFile(path, key, malformed);
}

}  // namespace

std::optional<std::string> PwdSeal::seal(std::string_view plain) {
    // An empty credential stays empty and needs no key, so clearing it works even when no key file
    // is configured.
    if (plain.empty()) return std::string();
    Key key;
    if (!loadKey(key, true)) return std::nullopt;
    const std::optional<std::string> sealed = gcm::seal(key, plain, kContext);
    if (!sealed) {
        engine::log(engine::LogPriority::Error, kTag, "sealing failed");
        return std::nullopt;
    }
    // The prefix is how open tells a sealed value from plain text, and Base64 turns the sealed
    // bytes into text for the store.
    return std::string(kPrefix) + core::encodeBase64(*sealed);
}

std::optional<std::string> PwdSeal::open(std::string_view stored) {
    // A value without the prefix is returned as it is, so a credential stored in plain text still
    // reads.
    if (!isSealed(stored)) return std::string(stored);
    const std::string bytes = core::decodeBase64Lenient(stored.substr(kPrefix.size()));
    if (bytes.size() < gcm::kOverhead) {
        engine::log(engine::LogPriority::Error, kTag, "stored pwd is not a sealed value");
        return std::nullopt;
    }
    Key key;
    // Never creates a key: a fresh one could not open a value sealed with the old one.
    if (!loadKey(key, false)) {
        engine::log(engine::LogPriority::Error, kTag, "stored pwd cannot be opened without its key");
        return std::nullopt;
    }
    std::optional<std::string> plain = gcm::open(key, bytes, kContext);
    if (!plain) engine::log(engine::LogPriority::Error, kTag, "stored pwd does not open (wrong key or damaged)");
    return plain;
}

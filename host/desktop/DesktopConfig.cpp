/*
 * Builds the configuration from the built-in defaults, then the key = value files in the order
 * given, then environment variables, with later sources replacing earlier ones. Files and
 * variables both end in applyValue, which looks the key up in one table and lets that row check
 * and store the value. Unknown keys, refused values and malformed lines are logged and skipped, so
 * the setting keeps what it had before.
 */
#include "host/desktop/DesktopConfig.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "engine/platform/Log.h"
#include "host/cli/Quote.h"

namespace host {
namespace {

constexpr const char* kTag = "DesktopConfig";

// Parses a whole decimal number of at least minimum into out; false (out untouched) otherwise.
template <typename Number>
bool parseNumber(const std::string& text, Number& out, Number minimum) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // All of the text must be used: "30s" is refused because parsing stops at the s, and "0"
    // because the callers here pass a minimum of 1.
    if (error != std::errc() || end != text.data() + text.size() || value < minimum) return false;
    out = value;
    return true;
}

// A row of the settings table. The lambdas capture nothing, which is what lets them be stored as
// plain function pointers.
struct Setting {
    const char* key;
    // Stores the value; false when it is not acceptable for this key.
    bool (*apply)(DesktopConfig&, const std::string&);
};

bool assign(std::string& target, const std::string& value) {
    target = value;
    return true;
}

// A header value must not be able to add header lines of its own.
bool isHeaderSafe(const std::string& value) {
    // Taking the byte as unsigned matters: as a negative char, a byte of non-ASCII text would
    // compare below 0x20 and be refused.
    return std::none_of(value.begin(), value.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

using Config = DesktopConfig;
using Value = const std::string&;

// The one list of accepted keys. Environment names are derived from it, so a new row is readable
// from both files and variables. Promotion keys count from 1 while their array counts from 0.
const std::vector<Setting>& settings() {
    static const std::vector<Setting> table = {
        {"service.url", [](Config& c, Value v) { return assign(c.service.baseUrl, v); }},
        {"service.credential", [](Config& c, Value v) { return isHeaderSafe(v) && assign(c.service.credential, v); }},
        {"service.ca_file", [](Config& c, Value v) { return assign(c.service.caFile, v); }},
        {"service.timeout_ms", [](Config& c, Value v) { return parseNumber(v, c.service.timeoutMs, 1L); }},
        {"service.max_reply_bytes", [](Config& c, Value v) { return parseNumber(v, c.service.maxReplyBytes, std::size_t{1}); }},
        {"key.modulus", [](Config& c, Value v) { return assign(c.keyModulus, v); }},
        {"key.delement", [](Config& c, Value v) { return assign(c.keyDelement, v); }},
        {"consent.default", [](Config& c, Value v) { return assign(c.consentDefault, v); }},
        {"link.social", [](Config& c, Value v) { return assign(c.links.socialUrl, v); }},
        {"link.store", [](Config& c, Value v) { return assign(c.links.storeUrl, v); }},
        {"link.desktop_store", [](Config& c, Value v) { return assign(c.links.desktopStoreUrl, v); }},
        {"link.promotion.1", [](Config& c, Value v) { return assign(c.links.promotionUrls[0], v); }},
        {"link.promotion.2", [](Config& c, Value v) { return assign(c.links.promotionUrls[1], v); }},
        {"link.promotion.3", [](Config& c, Value v) { return assign(c.links.promotionUrls[2], v); }},
        {"link.promotion.4", [](Config& c, Value v) { return assign(c.links.promotionUrls[3], v); }},
        {"link.share_text", [](Config& c, Value v) { return assign(c.links.shareText, v); }},
    };
    return table;
}

const Setting* findSetting(const std::string& key) {
    for (const Setting& setting : settings()) {
        if (key == setting.key) return &setting;
    }
    return nullptr;
}

// Dropping \r lets files with Windows line endings work. Text that is all blanks gives an empty
// string.
std::string trim(const std::string& text) {
    const auto isBlank = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// The value is never logged: it may be the credential or a key text.
void applyValue(DesktopConfig& config, const std::string& key, const std::string& value, const std::string& where) {
    const Setting* setting = findSetting(key);
    if (!setting) {
        // The key comes from the file, so it is quoted and shortened before it reaches the log.
        engine::logf(engine::LogPriority::Warn, kTag, "%s: unknown setting %s ignored", where.c_str(), quoteExcerpt(key).c_str());
    } else if (!setting->apply(config, value)) {
        engine::logf(engine::LogPriority::Warn, kTag, "%s: unusable value for %s ignored", where.c_str(), quoteExcerpt(key).c_str());
    }
}

void readFile(DesktopConfig& config, const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in) {
        std::error_code ignored;
        // A layer that does not exist is normal and passes silently; one that exists but cannot be
        // opened is worth a warning. The error_code overload keeps the check itself from throwing.
        if (std::filesystem::exists(path, ignored)) {
            engine::logf(engine::LogPriority::Warn, kTag, "cannot read %s", path.c_str());
        }
        return;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const std::string content = trim(line);
        // A # starts a comment only at the beginning of a line; further along it is part of the
        // value.
        if (content.empty() || content.front() == '#') continue;
        const std::string where = path.string() + ":" + std::to_string(number);
        // Splits at the first equals sign, so "link.share_text = a=b" stores "a=b". With nothing
        // after the sign, a text setting is stored as empty, replacing an earlier layer's value.
        const std::size_t equals = content.find('=');
        if (equals == std::string::npos) {
            engine::logf(engine::LogPriority::Warn, kTag, "%s: not a key = value line, ignored", where.c_str());
            continue;
        }
        applyValue(config, trim(content.substr(0, equals)), trim(content.substr(equals + 1)), where);
    }
}

// Turns "service.max_reply_bytes" into ZORBOLT_SERVICE_MAX_REPLY_BYTES. The cast is needed because
// toupper is undefined for negative char values.
std::string environmentName(const std::string& key) {
    std::string name = "ZORBOLT_";
    for (const char c : key) name += c == '.' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

}  // namespace

// Returns the system's reason, or an empty string when the path can be read. An empty file counts
// as readable, since read then returns 0 rather than -1.
std::string DesktopConfig::unreadable(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    char byte = 0;
    // Opening a folder succeeds; reading it is what fails.
    const bool readable = ::read(fd, &byte, 1) >= 0;
    // Saved before close, which may overwrite errno.
    const int error = errno;
    ::close(fd);
    return readable ? std::string() : std::strerror(error);
}

// Keeps unset (nullopt) apart from set but empty (an empty string); load treats both as no value.
std::optional<std::string> DesktopConfig::processEnvironment(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
}

DesktopConfig DesktopConfig::load(const std::vector<std::filesystem::path>& layers, const EnvLookup& env) {
    DesktopConfig config;
    for (const auto& path : layers) readFile(config, path);
    // Runs after the files so that the environment wins over them.
    for (const Setting& setting : settings()) {
        const std::string name = environmentName(setting.key);
        // The variable's name stands in for the file position in warnings.
        if (const auto value = env(name); value && !value->empty()) applyValue(config, setting.key, trim(*value), name);
    }
    return config;
}

std::vector<std::filesystem::path> DesktopConfig::standardLayers(const std::filesystem::path& assetRoot,
                                                                 const std::filesystem::path& dataDir) {
    // The order decides precedence: the file in the data folder comes second and overrides the
    // packaged one key by key.
    return {assetRoot / "config" / "zorbolt.conf", dataDir / "zorbolt.conf"};
}

}  // namespace host

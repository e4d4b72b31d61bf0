// The settings store's browser file: a header line, then one line a value,
//   <CRC-32 of the rest of the line, 8 hex digits> <type> <key> <value>
// with the key and the value percent-escaped (a line holds no blank, newline or byte outside
// printable ASCII) and numbers written exactly (hexadecimal floating point). Each commit
// writes the whole file under a new name beside it and renames it over the old one, so a
// crash leaves the old file or the new one, never a mix.
//
// A line whose checksum fails or that does not parse is damage: logged, the file kept aside
// whole (nothing is deleted) and the other values written anew. A file that is not a settings
// file at all is kept aside and a fresh store begins. A sound line whose type or value this
// store cannot read is left in the file as it is; the key reads as its default until written.
#include <zlib.h>

#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>
#include <type_traits>

#include "core/PrivateFile.h"
#include "engine/platform/Log.h"
#include "engine/platform/SettingsFile.h"

namespace engine::settings {
namespace {

constexpr const char* kTag = "SettingsStore";
constexpr std::string_view kHeader = "zorbolt settings 1\n";
constexpr char kHex[] = "0123456789ABCDEF";

std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte > ' ' && byte < 0x7F && c != '%') {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> unescaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '%') {
            out += text[at];
            continue;
        }
        const int high = at + 2 < text.size() ? hexDigit(text[at + 1]) : -1;
        const int low = high >= 0 ? hexDigit(text[at + 2]) : -1;
        if (low < 0) return std::nullopt;
        out += static_cast<char>(high << 4 | low);
        at += 2;
    }
    return out;
}

std::uint32_t checksum(std::string_view text) {
    return static_cast<std::uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
}

std::string valueText(const Value& value) {
    return std::visit(
        [](const auto& v) -> std::string {
            using Stored = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<Stored, std::string>) {
                return v;
            } else if constexpr (std::is_floating_point_v<Stored>) {
                char text[64];
                std::snprintf(text, sizeof text, "%a", static_cast<double>(v));
                return text;
            } else {
                return std::to_string(static_cast<int>(v));
            }
        },
        value);
}

// The value a line's type and value text stand for; nothing when they do not hold one.
std::optional<Value> parseValue(std::string_view type, const std::string& text) {
    if (type == "text") return Value(text);
    if (type == "bool") {
        if (text == "0" || text == "1") return Value(text == "1");
        return std::nullopt;
    }
    if (type == "int") {
        int whole = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), whole);
        if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
        return Value(whole);
    }
    if (type != "float" && type != "double") return std::nullopt;
    if (text.empty() || text.front() == ' ' || text.size() != std::strlen(text.c_str())) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const double number = std::strtod(text.c_str(), &end);
    // Out of range is refused; a subnormal result (which some C libraries flag too) is kept.
    const bool outOfRange = errno == ERANGE && (number == 0 || !std::isfinite(number));
    if (end != text.c_str() + text.size() || outOfRange) return std::nullopt;
    if (type == "double") return Value(number);
    if (std::isfinite(number) && std::fabs(number) > FLT_MAX) return std::nullopt;
    return Value(static_cast<float>(number));
}

// One line of the file, newline included.
std::string line(const std::string& key, std::string_view type, const std::string& text) {
    const std::string rest = std::string(type) + ' ' + escaped(key) + ' ' + escaped(text);
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08x", checksum(rest));
    return std::string(crc) + ' ' + rest + '\n';
}

class LineFile final : public File {
public:
    OpenFailure open(const std::string& path, Values& values) override;
    bool commit(const Values& changed, const Values& all, std::string& reason) override;
    void close() override {
        path_.clear();
        kept_.clear();
    }
    std::vector<std::string> companions() const override { return {}; }

private:
    // Reads one line (without its newline) into values or kept_; false when it is damaged.
    bool readLine(std::string_view text, Values& values);
    bool write(const Values& all, std::string& reason) const;

    std::string path_;
    // Sound lines this store cannot read, by key, written back until their key is written.
    std::map<std::string, std::string> kept_;
};

bool LineFile::readLine(std::string_view text, Values& values) {
    std::string_view fields[4];
    std::size_t count = 0;
    for (std::size_t start = 0;; ++count) {
        const std::size_t blank = text.find(' ', start);
        if (count == std::size(fields)) return false;
        fields[count] = text.substr(start, blank == std::string_view::npos ? blank : blank - start);
        if (blank == std::string_view::npos) break;
        start = blank + 1;
    }
    if (count != 3 || fields[0].size() != 8) return false;
    std::uint32_t crc = 0;
    const auto [end, error] = std::from_chars(fields[0].data(), fields[0].data() + 8, crc, 16);
    if (error != std::errc() || end != fields[0].data() + 8 || crc != checksum(text.substr(9))) return false;
    const std::optional<std::string> key = unescaped(fields[2]);
    const std::optional<std::string> valueBytes = unescaped(fields[3]);
    if (!key || !valueBytes) return false;
    if (std::optional<Value> value = parseValue(fields[1], *valueBytes)) {
        values.insert_or_assign(*key, std::move(*value));
        kept_.erase(*key);
    } else {
        log(LogPriority::Warn, kTag,
            "ignored stored setting \"" + *key + "\" of type \"" + std::string(fields[1]) + "\"");
        values.erase(*key);
        kept_.insert_or_assign(*key, std::string(text) + '\n');
    }
    return true;
}

OpenFailure LineFile::open(const std::string& path, Values& values) {
    close();
    std::string reason;
    std::error_code error;
    if (!std::filesystem::exists(path, error) && !error) {
        // A store not written yet: made now, so that a path that can hold no file shows at once.
        path_ = path;
        if (write({}, reason)) return OpenFailure::None;
        path_.clear();
        log(LogPriority::Error, kTag, "cannot open " + path + ": " + reason);
        return OpenFailure::Other;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        log(LogPriority::Error, kTag, "cannot open " + path + ": " + (error ? error.message() : std::strerror(errno)));
        return OpenFailure::Other;
    }
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        log(LogPriority::Error, kTag, "cannot read " + path);
        return OpenFailure::Other;
    }
    if (!bytes.empty() && !std::string_view(bytes).starts_with(kHeader)) {
        // The browser's first builds kept the store in SQLite, which this build leaves out.
        const bool sqlite = std::string_view(bytes).starts_with(std::string_view("SQLite format 3\0", 16));
        log(LogPriority::Error, kTag,
            path + (sqlite ? " is an SQLite store of an earlier build, which this one cannot read"
                           : " is not a settings file of this store"));
        return OpenFailure::Damaged;
    }
    std::size_t damaged = 0;
    for (std::size_t start = kHeader.size(); start < bytes.size();) {
        const std::size_t newline = bytes.find('\n', start);
        const std::size_t length = newline == std::string::npos ? newline : newline - start;
        const std::string_view text = std::string_view(bytes).substr(start, length);
        // A line cut short (no newline) is damage too, even when what is there reads.
        if (newline == std::string::npos || !readLine(text, values)) ++damaged;
        start = newline == std::string::npos ? bytes.size() : newline + 1;
    }
    path_ = path;
    if (damaged == 0) return OpenFailure::None;
    log(LogPriority::Error, kTag, path + " has " + std::to_string(damaged) + " damaged lines; the " +
                                      std::to_string(values.size() + kept_.size()) + " others are kept");
    if (!keepAside(path, {})) {
        path_.clear();
        return OpenFailure::Other;  // the values read stay, in memory only
    }
    if (write(values, reason)) return OpenFailure::None;
    log(LogPriority::Error, kTag, "cannot write " + path + ": " + reason);
    path_.clear();
    return OpenFailure::Other;
}

bool LineFile::write(const Values& all, std::string& reason) const {
    std::string text(kHeader);
    for (const auto& [key, value] : all) text += line(key, typeName(value), valueText(value));
    for (const auto& [key, kept] : kept_)
        if (!all.contains(key)) text += kept;
    return core::replacePrivateFile(path_, text, reason);
}

bool LineFile::commit(const Values&, const Values& all, std::string& reason) { return write(all, reason); }

}  // namespace

std::unique_ptr<File> makeLineFile() { return std::make_unique<LineFile>(); }

}  // namespace engine::settings

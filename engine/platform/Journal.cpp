// Journal lines: JSON built by hand so that key order is exactly the order of the calls.
#include "engine/platform/Journal.h"

#include <cmath>

#include "engine/base/NumberText.h"

namespace engine {
namespace {

// Length of the well-formed UTF-8 sequence starting at text[at], or 0 when it is not one;
// valid receives how many bytes belong to the (possibly broken) sequence, so that a broken
// one is replaced once as a whole rather than byte by byte.
std::size_t utf8Sequence(std::string_view text, std::size_t at, std::size_t& valid) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;        // no overlong forms
        if (lead == 0xED) high = 0x9F;       // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;        // no overlong forms
        if (lead == 0xF4) high = 0x8F;       // nothing above U+10FFFF
    }
    valid = 1;
    if (length == 0) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if (at + i >= text.size()) return 0;
        const unsigned char b = byte(at + i);
        const bool inRange = i == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
        if (!inRange) return 0;
        ++valid;
    }
    return length;
}

template <class Number>
std::string formatNumber(Number value) {
    if (!std::isfinite(value)) return "null";
    // Whole numbers below 2^53 are exact in a double and read best without a fraction.
    if (value == std::trunc(value) && std::fabs(value) < Number(9007199254740992.0))
        return std::to_string(static_cast<long long>(value));
    return shortestText(value);
}

}  // namespace

JournalEntry::JournalEntry(std::string_view kind) : kind_(kind) {}

JournalEntry& JournalEntry::set(std::string_view key, std::string_view value) {
    return setRaw(key, Journal::quote(value));
}

JournalEntry& JournalEntry::set(std::string_view key, double value) { return setRaw(key, Journal::number(value)); }

JournalEntry& JournalEntry::set(std::string_view key, float value) { return setRaw(key, Journal::number(value)); }

JournalEntry& JournalEntry::set(std::string_view key, bool value) { return setRaw(key, value ? "true" : "false"); }

JournalEntry& JournalEntry::setNull(std::string_view key) { return setRaw(key, "null"); }

JournalEntry& JournalEntry::setRaw(std::string_view key, std::string_view json) {
    // Setting a key twice keeps its first place but the last value, so the line stays valid JSON.
    for (auto& field : fields_) {
        if (field.first == key) {
            field.second.assign(json);
            return *this;
        }
    }
    fields_.emplace_back(std::string(key), std::string(json));
    return *this;
}

void JournalEntry::commit() {
    Journal& journal = Journal::instance();
    if (!journal.enabled()) return;
    const auto [seconds, frame] = journal.now();
    std::string line = "{\"t\":" + Journal::number(seconds) + ",\"frame\":" + std::to_string(frame) +
                       ",\"kind\":" + Journal::quote(kind_);
    for (const auto& [key, value] : fields_) {
        line += ',';
        line += Journal::quote(key);
        line += ':';
        line += value;
    }
    line += '}';
    journal.add(std::move(line));
}

Journal& Journal::instance() {
    static Journal journal;
    return journal;
}

std::string Journal::quote(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            std::size_t valid = 0;
            if (const std::size_t length = utf8Sequence(text, i, valid)) {
                out.append(text.substr(i, length));
                i += length;
            } else {
                out += "\\ufffd";
                i += valid;
            }
            continue;
        }
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 0xF];
                } else {
                    out += static_cast<char>(c);
                }
        }
        ++i;
    }
    out += '"';
    return out;
}

std::string Journal::number(double value) { return formatNumber(value); }

std::string Journal::number(float value) { return formatNumber(value); }

}  // namespace engine

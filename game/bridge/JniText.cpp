// Plain and modified UTF-8, and the JNI string calls that use them.
#include "game/bridge/JniText.h"

#include <cstdint>

namespace jniText {
namespace {

// The Unicode replacement character, put in place of whatever cannot be decoded.
constexpr char32_t kReplacement = 0xFFFD;

// Reads one code point of UTF-8 at text[i], advancing i; malformed sequences give U+FFFD and
// advance by one byte. With allowSurrogates, 3-byte encodings of surrogates are accepted
// (the modified form uses them).
char32_t nextCodePoint(std::string_view text, std::size_t& i, bool allowSurrogates, bool allowOverlongNul) {
    // Goes through unsigned char because plain char may be signed, and a byte such as 0xE2 would
    // then compare as negative.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) { ++i; return lead; }
    int extra = 0;
    char32_t cp = 0;
    // The lead byte's top bits tell how many continuation bytes follow, and its low bits begin the
    // code point. A stray continuation byte matches none of the patterns.
    if ((lead & 0xE0) == 0xC0) { extra = 1; cp = lead & 0x1F; }
    else if ((lead & 0xF0) == 0xE0) { extra = 2; cp = lead & 0x0F; }
    else if ((lead & 0xF8) == 0xF0) { extra = 3; cp = lead & 0x07; }
    else { ++i; return kReplacement; }
    // The last byte needed is at i + extra. With 3 bytes of text and a 3-byte lead at i = 1, 1 + 2
    // >= 3, so the sequence is cut short.
    if (i + extra >= text.size()) { ++i; return kReplacement; }  // cut short
    for (int k = 1; k <= extra; ++k) {
        const unsigned char c = byte(i + k);
        // Only the lead is skipped, so the next call looks at the following byte afresh: E2 82 41
        // gives U+FFFD, U+FFFD and then "A", and the valid letter is not swallowed.
        if ((c & 0xC0) != 0x80) { ++i; return kReplacement; }
        cp = (cp << 6) | (c & 0x3F);
    }
    // The smallest code point that needs each length, indexed by the number of continuation bytes;
    // anything below it was encoded too long. The one exception is C0 80, the modified form's NUL.
    static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    const bool overlong = cp < kMinimum[extra] && !(allowOverlongNul && extra == 1 && cp == 0);
    const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    if (overlong || cp > 0x10FFFF || (surrogate && !allowSurrogates)) { ++i; return kReplacement; }
    i += static_cast<std::size_t>(extra) + 1;
    return cp;
}

// Encodes without checking. Surrogate halves must pass through as 3 bytes, since toModifiedUtf8
// writes them this way; callers producing plain UTF-8 have to replace them first.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::string toModifiedUtf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t cp = nextCodePoint(utf8, i, false, false);
        if (cp == 0) {
            out += "\xC0\x80";
        } else if (cp >= 0x10000) {
            // Splits a code point beyond the BMP into two halves of 10 bits. U+1F600 leaves v =
            // 0xF600, giving D83D and DE00, written as ED A0 BD ED B8 80.
            const char32_t v = cp - 0x10000;
            appendUtf8(out, 0xD800 + (v >> 10));
            appendUtf8(out, 0xDC00 + (v & 0x3FF));
        } else {
            appendUtf8(out, cp);
        }
    }
    return out;
}

std::string fromModifiedUtf8(std::string_view modified) {
    std::string out;
    out.reserve(modified.size());
    for (std::size_t i = 0; i < modified.size();) {
        char32_t cp = nextCodePoint(modified, i, true, true);
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // Looks ahead with a separate index, so that when no low half follows, i stays put and
            // the next character is decoded on its own in the next round.
            std::size_t j = i;
            const char32_t low = j < modified.size() ? nextCodePoint(modified, j, true, true) : 0;
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Reverses the split: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                i = j;
            } else {
                cp = kReplacement;
            }
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            cp = kReplacement;
        }
        appendUtf8(out, cp);
    }
    return out;
}

jstring toJava(JNIEnv* env, std::string_view utf8) {
    const std::string modified = toModifiedUtf8(utf8);
    // NewStringUTF stops at the first zero byte; a NUL in the text has become C0 80 by now, so
    // nothing after it is lost.
    return env->NewStringUTF(modified.c_str());
}

std::string fromJava(JNIEnv* env, jstring value) {
    if (value == nullptr) return {};
    const char* chars = env->GetStringUTFChars(value, nullptr);
    if (chars == nullptr) return {};
    // The VM's characters are converted into a copy before they are released; the pointer is
    // invalid after that.
    std::string text = fromModifiedUtf8(chars);
    env->ReleaseStringUTFChars(value, chars);
    return text;
}

}  // namespace jniText

/*
 * Translates between JNI signatures, C++ values and JSON. parseSignature() turns signature text
 * into types, coerce() fits a value to one of them, and defaultValue() supplies a neutral value of
 * a type. Byte, char, short and int share one 32-bit storage form, so a value alone does not tell
 * its Java type and the type has to travel beside it. Input that does not fit comes back as an
 * empty optional, or as false with a reason.
 */
#include "host/jni/JavaValue.h"

#include <rapidjson/document.h>

#include <limits>

#include "engine/platform/Journal.h"
#include "protocol/Json.h"

namespace host {
namespace {

// One field type at text[pos]; advances pos behind it.
std::optional<JavaType> parseFieldType(std::string_view text, std::size_t& pos) {
    // Also reached through the array case, when the text ends right after a '['.
    if (pos >= text.size()) return std::nullopt;
    const char code = text[pos++];
    switch (code) {
    case 'Z': return JavaType::Boolean;
    case 'B': return JavaType::Byte;
    case 'C': return JavaType::Char;
    case 'S': return JavaType::Short;
    case 'I': return JavaType::Int;
    case 'J': return JavaType::Long;
    case 'F': return JavaType::Float;
    case 'D': return JavaType::Double;
    case 'L': {
        const std::size_t end = text.find(';', pos);
        // Refuses a class name without its ';' and the empty name in "L;". For
        // "Ljava/lang/String;" the name runs from 1 to the ';' at 17, and pos moves on to 18.
        if (end == std::string_view::npos || end == pos) return std::nullopt;
        const std::string_view className = text.substr(pos, end - pos);
        pos = end + 1;
        return className == "java/lang/String" ? JavaType::String : JavaType::Object;
    }
    case '[': {
        while (pos < text.size() && text[pos] == '[') ++pos;
        // The element type is parsed only to check it and to step over it. "[[I" and
        // "[Ljava/lang/String;" both come out as Object.
        if (!parseFieldType(text, pos)) return std::nullopt;
        return JavaType::Object;
    }
    // 'V' lands here too, which rules out void parameters and arrays of void.
    default: return std::nullopt;
    }
}

// A boolean is not taken as a number, so true never becomes 1.
std::optional<std::int64_t> integralOf(const JavaValue& value) {
    if (const auto* i = std::get_if<std::int32_t>(&value)) return *i;
    if (const auto* l = std::get_if<std::int64_t>(&value)) return *l;
    return std::nullopt;
}

std::optional<double> numberOf(const JavaValue& value) {
    // A double holds whole numbers exactly up to 2^53; a larger long may be rounded.
    if (const auto i = integralOf(value)) return static_cast<double>(*i);
    if (const auto* f = std::get_if<float>(&value)) return *f;
    if (const auto* d = std::get_if<double>(&value)) return *d;
    return std::nullopt;
}

std::optional<JavaValue> intInRange(const JavaValue& value, std::int64_t low, std::int64_t high) {
    const auto i = integralOf(value);
    // The range is checked in 64 bits before narrowing. A 200 meant for a byte is refused instead
    // of wrapping to -56. The bounds must lie within 32 bits for the cast below to keep the value.
    if (!i || *i < low || *i > high) return std::nullopt;
    return std::make_optional<JavaValue>(static_cast<std::int32_t>(*i));
}

}  // namespace

std::optional<MethodSignature> parseSignature(std::string_view text) {
    if (text.empty() || text.front() != '(') return std::nullopt;
    MethodSignature signature;
    std::size_t pos = 1;
    // For "(Ljava/lang/String;I)V" the loop collects String and Int and stops at ')'; the 'V'
    // behind it then makes the result Void.
    while (pos < text.size() && text[pos] != ')') {
        const auto type = parseFieldType(text, pos);
        if (!type) return std::nullopt;
        signature.params.push_back(*type);
    }
    // The text ended before a ')' was found.
    if (pos >= text.size()) return std::nullopt;
    ++pos;  // ')'
    if (pos < text.size() && text[pos] == 'V') {
        ++pos;
        signature.result = JavaType::Void;
    } else {
        const auto type = parseFieldType(text, pos);
        if (!type) return std::nullopt;
        signature.result = *type;
    }
    // Anything behind the result type makes the signature malformed, as in "()II".
    if (pos != text.size()) return std::nullopt;
    return signature;
}

std::optional<JavaValue> coerce(JavaType type, const JavaValue& value) {
    using Limits32 = std::numeric_limits<std::int32_t>;
    switch (type) {
    // Whatever the value was, it is dropped: a void method has nothing to return.
    case JavaType::Void: return std::make_optional<JavaValue>();
    case JavaType::Boolean:
        if (std::holds_alternative<bool>(value)) return value;
        return std::nullopt;
    case JavaType::Byte: return intInRange(value, -128, 127);
    case JavaType::Char: return intInRange(value, 0, 0xFFFF);
    case JavaType::Short: return intInRange(value, -32768, 32767);
    // Whole numbers from JSON arrive as 64-bit values. A 5 becomes an int here, while 3000000000
    // is refused.
    case JavaType::Int: return intInRange(value, Limits32::min(), Limits32::max());
    case JavaType::Long:
        if (const auto i = integralOf(value)) return std::make_optional<JavaValue>(*i);
        return std::nullopt;
    case JavaType::Float:
        // Whole numbers are accepted as well. Narrowing to float may round: 16777217 becomes
        // 16777216.
        if (const auto d = numberOf(value)) return std::make_optional<JavaValue>(static_cast<float>(*d));
        return std::nullopt;
    case JavaType::Double:
        if (const auto d = numberOf(value)) return std::make_optional<JavaValue>(*d);
        return std::nullopt;
    case JavaType::String:
        // Null is a valid string reference and stays null instead of turning into empty text.
        if (std::holds_alternative<std::string>(value) || std::holds_alternative<std::nullptr_t>(value)) return value;
        return std::nullopt;
    case JavaType::Object:
        // No object other than a string can be held as a value, so null is all that fits.
        if (std::holds_alternative<std::nullptr_t>(value)) return value;
        return std::nullopt;
    }
    return std::nullopt;
}

JavaValue defaultValue(JavaType type) {
    switch (type) {
    case JavaType::Void: return JavaValue{};
    case JavaType::Boolean: return false;
    case JavaType::Byte:
    case JavaType::Char:
    case JavaType::Short:
    // The explicit width selects the 32-bit alternative, which also stores byte, char and short.
    case JavaType::Int: return std::int32_t{0};
    case JavaType::Long: return std::int64_t{0};
    case JavaType::Float: return 0.0f;
    case JavaType::Double: return 0.0;
    case JavaType::String: return std::string();
    case JavaType::Object: return nullptr;
    }
    return JavaValue{};
}

std::string textOf(const JavaValue& value) {
    // Null and every other kind give empty text, so a caller that must tell null from "" has to
    // check the value itself.
    const auto* text = std::get_if<std::string>(&value);
    return text ? *text : std::string();
}

std::string_view typeName(JavaType type) {
    switch (type) {
    case JavaType::Void: return "void";
    case JavaType::Boolean: return "boolean";
    case JavaType::Byte: return "byte";
    case JavaType::Char: return "char";
    case JavaType::Short: return "short";
    case JavaType::Int: return "int";
    case JavaType::Long: return "long";
    case JavaType::Float: return "float";
    case JavaType::Double: return "double";
    case JavaType::String: return "java.lang.String";
    case JavaType::Object: return "object";
    }
    return "?";
}

std::string_view kindName(const JavaValue& value) {
    // index() picks the entry, so the names must stay in the order of the variant's alternatives
    // and grow along with them.
    static constexpr std::string_view names[] = {"nothing", "null",     "a boolean", "an int",
                                                 "a float", "a long",   "a double",  "a string"};
    return names[value.index()];
}

std::string toJson(const JavaValue& value) {
    return std::visit(
        [](const auto& v) -> std::string {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate> || std::is_same_v<V, std::nullptr_t>) {
                return "null";
            } else if constexpr (std::is_same_v<V, bool>) {
                // Booleans have their own branch because the last one would print them as 1 and 0.
                return v ? "true" : "false";
            } else if constexpr (std::is_same_v<V, std::string>) {
                return engine::Journal::quote(v);
            } else if constexpr (std::is_floating_point_v<V>) {
                return engine::Journal::number(v);
            } else {
                // Left for the two integer widths, which are written out in full.
                return std::to_string(v);
            }
        },
        value);
}

std::string toJson(std::span<const JavaValue> values) {
    std::string json = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) json += ',';
        json += toJson(values[i]);
    }
    return json + "]";
}

bool parseJsonArray(std::string_view json, std::vector<JavaValue>& values, std::string& error) {
    rapidjson::Document document;
    std::string reason;
    if (!protocol::json::parse(document, json, &reason)) {
        error = "not JSON: " + reason;
        return false;
    }
    if (!document.IsArray()) {
        error = "not a JSON array";
        return false;
    }
    // Cleared only once the text has proved to be an array, so the failures above leave the
    // caller's list untouched.
    values.clear();
    for (rapidjson::SizeType i = 0; i < document.Size(); ++i) {
        const rapidjson::Value& item = document[i];
        if (item.IsString()) {
            values.emplace_back(std::string(item.GetString(), item.GetStringLength()));
        } else if (item.IsBool()) {
            values.emplace_back(item.GetBool());
        } else if (item.IsNull()) {
            values.emplace_back(nullptr);
        } else if (item.IsInt64()) {
            // Tested before the general number case: 7 stays whole, while 7.0 becomes a double,
            // which coerce() will not fit to an int. A whole number too large for 64 signed bits
            // also ends up as a double.
            values.emplace_back(item.GetInt64());
        } else if (item.IsNumber()) {
            values.emplace_back(item.GetDouble());
        } else {
            // Nested arrays and objects end here. The element number counts from 1, and the
            // elements before it remain in values.
            error = "not all strings, numbers, booleans or nulls (element " + std::to_string(i + 1) + ")";
            return false;
        }
    }
    return true;
}

}  // namespace host

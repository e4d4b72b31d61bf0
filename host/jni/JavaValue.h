// Values and types as they cross the JNI border of the desktop Java part: method signatures,
// the values C++ handlers take and give, their JSON form for the journal and for scripts.
// Depends on the engine journal (JSON quoting), rapidjson and the shared reader of outside JSON.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace host {

// The Java types a method of the stand-in may take or return. Object stands for any reference
// type other than java.lang.String (arrays included); no handler can take or give one.
enum class JavaType { Void, Boolean, Byte, Char, Short, Int, Long, Float, Double, String, Object };

// void, null, boolean, int (byte, char and short too), float, long, double, string (UTF-8).
using JavaValue = std::variant<std::monostate, std::nullptr_t, bool, std::int32_t, float, std::int64_t, double, std::string>;

struct MethodSignature {
    std::vector<JavaType> params;
    JavaType result = JavaType::Void;
};

// "(Ljava/lang/String;I)V" -> {String, Int} -> Void; nullopt when the text is not a method signature.
std::optional<MethodSignature> parseSignature(std::string_view text);

// The value in the form the type keeps it (Int -> int32_t, Long -> int64_t, Float -> float, String ->
// string or null, ...), widening numbers where Java would; nullopt when the value does not fit.
std::optional<JavaValue> coerce(JavaType type, const JavaValue& value);

// What a method of that type answers when it has nothing to say: void, false, 0, or the empty string.
JavaValue defaultValue(JavaType type);

// The text of a string value; empty for null and anything else.
std::string textOf(const JavaValue& value);

// For messages: "boolean", "java.lang.String", "a string", ...
std::string_view typeName(JavaType type);
std::string_view kindName(const JavaValue& value);

// The JSON form, as the journal writes it: void and null as null, NaN and infinities too.
std::string toJson(const JavaValue& value);
std::string toJson(std::span<const JavaValue> values);

// A JSON array of strings, numbers, booleans and nulls; integers become long values, other
// numbers doubles. False with a reason in error for anything else.
bool parseJsonArray(std::string_view json, std::vector<JavaValue>& values, std::string& error);

}  // namespace host

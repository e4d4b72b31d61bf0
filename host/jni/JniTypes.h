// The C++ types of JNI values and what they are in Java: type code, JavaType, and the jvalue
// field that holds them. Lets a C++ function type say its own JNI signature.
// Depends on jni.h and JavaValue.
#pragma once

#include <jni.h>

#include <string>
#include <string_view>

#include "host/jni/JavaValue.h"

namespace host {

template <typename T>
struct JniType;

#define ZORBOLT_JNI_TYPE(T, Code, Type, field)                                 \
    template <>                                                                \
    struct JniType<T> {                                                        \
        static constexpr std::string_view code = Code;                         \
        static constexpr JavaType type = JavaType::Type;                       \
        static T get(const jvalue& v) { return static_cast<T>(v.field); }      \
        static jvalue put(T value) {                                           \
            jvalue v{};                                                        \
            v.field = value;                                                   \
            return v;                                                          \
        }                                                                      \
    };
ZORBOLT_JNI_TYPE(jboolean, "Z", Boolean, z)
ZORBOLT_JNI_TYPE(jbyte, "B", Byte, b)
ZORBOLT_JNI_TYPE(jchar, "C", Char, c)
ZORBOLT_JNI_TYPE(jshort, "S", Short, s)
ZORBOLT_JNI_TYPE(jint, "I", Int, i)
ZORBOLT_JNI_TYPE(jlong, "J", Long, j)
ZORBOLT_JNI_TYPE(jfloat, "F", Float, f)
ZORBOLT_JNI_TYPE(jdouble, "D", Double, d)
ZORBOLT_JNI_TYPE(jstring, "Ljava/lang/String;", String, l)
ZORBOLT_JNI_TYPE(jobject, "Ljava/lang/Object;", Object, l)
#undef ZORBOLT_JNI_TYPE

template <>
struct JniType<void> {
    static constexpr std::string_view code = "V";
    static constexpr JavaType type = JavaType::Void;
};

// "(Ljava/lang/String;Z)V" for void(jstring, jboolean).
template <typename Fn>
struct JniSignatureOf;
template <typename R, typename... Args>
struct JniSignatureOf<R(Args...)> {
    static std::string text() {
        std::string signature = "(";
        ((signature += JniType<Args>::code), ...);
        return signature + ")" + std::string(JniType<R>::code);
    }
};

}  // namespace host

// Text across the JNI border. JNI strings speak "modified UTF-8" (NUL as two bytes,
// characters beyond the BMP as surrogate pairs); native text is plain UTF-8. These convert
// between the two so that any native text makes a valid Java string and back.
// Depends on jni.h.
#pragma once

#include <jni.h>

#include <string>
#include <string_view>

namespace jniText {

// A new local reference, or null when the VM cannot make the string.
jstring toJava(JNIEnv* env, std::string_view utf8);
// The text of a Java string; "" for null.
std::string fromJava(JNIEnv* env, jstring value);

// The conversions themselves, for the few who hold raw bytes. Malformed input becomes U+FFFD.
std::string toModifiedUtf8(std::string_view utf8);
std::string fromModifiedUtf8(std::string_view modified);

}  // namespace jniText

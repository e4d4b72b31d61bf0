// The JNI functions the desktop Java part does not serve: every slot of the two JNI tables gets
// a stub that names its function and aborts, so a call we never planned for cannot pass unseen.
// Depends on jni.h and the slot list generated from it (JniSlots.inc).
#pragma once

#include <jni.h>

#include <string_view>

namespace host {

void fillUnsupported(JNINativeInterface_& table);
void fillUnsupported(JNIInvokeInterface_& table);

// A JNI misuse that a real VM under -Xcheck:jni would also stop at: message on stderr, then abort.
[[noreturn]] void jniFatal(std::string_view function, std::string_view what);

}  // namespace host

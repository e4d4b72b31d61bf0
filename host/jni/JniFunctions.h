// The two JNI function tables of the desktop Java part: the functions it serves, every other
// slot a stub that aborts naming its function. Shared by every JavaVm; built on first use.
// Depends on jni.h.
#pragma once

#include <jni.h>

namespace host {

const JNINativeInterface_& envFunctions();
const JNIInvokeInterface_& vmFunctions();

}  // namespace host

// The library's load hook in a Java process: keeps the process's Java VM for the engine,
// so the bridge finds it the way it would on a phone.
#include <jni.h>

#include "engine/platform/Jni.h"

extern "C" JNIEXPORT jint JNI_OnLoad(JavaVM* vm, void* /*reserved*/) {
    engine::Jni::setVM(vm);
    return JNI_VERSION_1_6;
}

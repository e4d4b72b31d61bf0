// The process's Java VM, kept for the engine when the library is loaded (JNI_OnLoad), or
// installed by a host that serves the Java part itself. Depends on jni.h.
#pragma once

#include <jni.h>

namespace engine {

class Jni {
public:
    static void setVM(JavaVM* vm) { vm_ = vm; }
    static JavaVM* vm() { return vm_; }

private:
    static inline JavaVM* vm_ = nullptr;
};

}  // namespace engine

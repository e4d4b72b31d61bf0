// Our own Java VM and JNI environment behind the JDK's jni.h: the class "com/kelto/vexa/FSAds"
// with its static methods from a ClassRegistry, strings, counted local references, pending
// exceptions and a model of the main thread's attach state. One thread; nothing locks.
// Depends on jni.h, ClassRegistry and JavaValue.
#pragma once

#include <jni.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/jni/ClassRegistry.h"
#include "host/jni/JavaValue.h"

namespace host {

class JavaVm {
public:
    // What every native frame may hold without asking (JNI promises at least 16).
    static constexpr jint kFrameCapacity = 16;

    explicit JavaVm(const ClassRegistry& classes);
    ~JavaVm();
    JavaVm(const JavaVm&) = delete;
    JavaVm& operator=(const JavaVm&) = delete;

    JavaVM* javaVM() { return &vm_.vm; }
    const JavaVM* javaVM() const { return &vm_.vm; }
    JNIEnv* env() { return &env_.env; }

    // The attach model of the calling thread. While detached, GetEnv answers JNI_EDETACHED and
    // AttachCurrentThread attaches, unless it is made to fail (then it answers JNI_ERR).
    void setAttached(bool attached) { attached_ = attached; }
    bool attached() const { return attached_; }
    void setAttachFails(bool fails) { attachFails_ = fails; }
    // GetEnv answers JNI_EVERSION for any version above this one (default JNI_VERSION_10).
    void setHighestVersion(jint version) { highestVersion_ = version; }
    // While unavailable, FindClass misses "com/kelto/vexa/FSAds" too (default: available).
    void setClassAvailable(bool available) { classAvailable_ = available; }

    // Leak checks: local references alive in all frames, and GetStringUTFChars buffers not released.
    std::size_t liveLocalRefs() const { return refs_.size(); }
    std::size_t liveStringBuffers() const { return utfBuffers_.size(); }

    // "java.lang.NoSuchMethodError: showAds" while an exception is pending, else empty.
    std::string pendingException() const;
    // className in JNI form ("java/lang/RuntimeException").
    void throwNew(std::string_view className, std::string_view message);

    // The Java side's own handling of references, for calls into native code.
    void pushLocalFrame(jint capacity);
    void popLocalFrame();
    jclass newClassRef();
    void deleteLocalRef(jobject ref);
    // value must already be of the type (see coerce); a string becomes a new local reference.
    jvalue toJvalue(JavaType type, const JavaValue& value);
    // A reference that is not a string where a string is due is fatal, as under -Xcheck:jni.
    JavaValue fromJvalue(JavaType type, const jvalue& value, const char* function);

private:
    friend struct JniFunctions;

    struct JavaObject {
        enum class Kind { Class, String, Throwable } kind;
        std::string text;     // class name, string bytes (modified UTF-8) or throwable class
        std::string message;  // a throwable's message
    };
    using ObjectPtr = std::shared_ptr<const JavaObject>;

    struct LocalRef {
        ObjectPtr object;
        std::size_t frame;
    };
    struct Frame {
        std::size_t capacity;
        std::size_t live = 0;
        bool warned = false;
    };
    // jni.h's structs first, so that a JNIEnv* or JavaVM* leads back to its owner.
    struct VmHandle {
        JavaVM_ vm;
        JavaVm* owner;
    };
    struct EnvHandle {
        JNIEnv_ env;
        JavaVm* owner;
    };

    static JavaVm& of(JNIEnv* env) { return *reinterpret_cast<EnvHandle*>(env)->owner; }
    static JavaVm& of(JavaVM* vm) { return *reinterpret_cast<VmHandle*>(vm)->owner; }

    jobject newRef(ObjectPtr object, const char* function);
    // Null for a null reference; a reference that is not live is fatal.
    ObjectPtr objectOf(jobject ref, const char* function) const;
    ObjectPtr stringOf(jstring ref, const char* function) const;
    void requireClass(jclass cls, const char* function) const;
    const StaticMethod& methodOf(jclass cls, jmethodID id, const char* function) const;
    void raise(std::string_view className, std::string_view message);

    const ClassRegistry& classes_;
    VmHandle vm_;
    EnvHandle env_;
    ObjectPtr class_;
    bool attached_ = true;
    bool attachFails_ = false;
    bool classAvailable_ = true;
    jint highestVersion_ = JNI_VERSION_10;

    std::unordered_map<std::uintptr_t, LocalRef> refs_;
    std::uintptr_t nextRef_ = 1;
    std::vector<Frame> frames_;
    std::unordered_map<const char*, std::unique_ptr<char[]>> utfBuffers_;
    ObjectPtr pending_;
};

}  // namespace host

/*
 * Implements the JNI calls the desktop Java part serves, on top of the state kept in JavaVm. An
 * entry point gets from its JNIEnv or JavaVM pointer back to the owning JavaVm; misuse of the
 * interface aborts through jniFatal, while failures that Java would report, such as a missing
 * class, leave an exception pending and return null or zero. A static call starts with FindClass
 * and GetStaticMethodID; the three CallStatic forms then differ only in how they read arguments
 * and meet in invoke, which calls the registry and converts the result. Both function tables start
 * out full of aborting stubs, and the served entries are written over them.
 */
#include "host/jni/JniFunctions.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <type_traits>
#include <vector>

#include "engine/platform/Log.h"
#include "host/jni/JavaVm.h"
#include "host/jni/JniStubs.h"
#include "host/jni/JniTypes.h"

namespace host {
namespace {

// Matches exact versions only, so a number lying between two listed ones is refused even though it
// is below the highest version.
bool knownVersion(jint version) {
    constexpr jint versions[] = {JNI_VERSION_1_1, JNI_VERSION_1_2, JNI_VERSION_1_4, JNI_VERSION_1_6,
                                 JNI_VERSION_1_8, JNI_VERSION_9,   JNI_VERSION_10};
    return std::find(std::begin(versions), std::end(versions), version) != std::end(versions);
}

// UTF-16 units of a modified UTF-8 text: every sequence is one unit, a four-byte one (standard
// UTF-8 handed to NewStringUTF) a surrogate pair; a stray byte counts as one.
jsize utf16Length(const std::string& bytes) {
    // For example, the six bytes 61 C3 A9 E2 82 AC hold sequences of one, two and three bytes and
    // count as 3 units, while F0 9F 98 80 alone counts as 2. The pair C0 80 is one unit, the NUL
    // it stands for.
    jsize units = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        std::size_t length = 1;
        if (lead >= 0xF0 && lead < 0xF8) length = 4;
        else if (lead >= 0xE0) length = 3;
        else if (lead >= 0xC0) length = 2;
        units += length == 4 ? 2 : 1;
        // A sequence cut off by the end of the text must not carry i past the size, or the
        // subtraction would wrap; it still counts with its full units.
        i += std::min(length, bytes.size() - i);
    }
    return units;
}

// The three names of each CallStatic<Type>Method family, for messages.
template <typename R>
struct CallNames;
// The primary template is only declared, so a return type without its own line below fails to
// compile instead of giving a message without a name.
#define ZORBOLT_CALL_NAMES(R, Name)                                            \
    template <>                                                                \
    struct CallNames<R> {                                                      \
        static constexpr const char* plain = "CallStatic" #Name "Method";      \
        static constexpr const char* withList = "CallStatic" #Name "MethodV";  \
        static constexpr const char* withArray = "CallStatic" #Name "MethodA"; \
    };
ZORBOLT_CALL_NAMES(void, Void)
ZORBOLT_CALL_NAMES(jobject, Object)
ZORBOLT_CALL_NAMES(jboolean, Boolean)
ZORBOLT_CALL_NAMES(jint, Int)
ZORBOLT_CALL_NAMES(jlong, Long)
ZORBOLT_CALL_NAMES(jfloat, Float)
ZORBOLT_CALL_NAMES(jdouble, Double)
#undef ZORBOLT_CALL_NAMES

// CallStaticObjectMethod serves strings as well as other objects.
bool returnsAs(JavaType result, JavaType called) {
    // Any other mismatch is refused, even where the number would fit: an int method called through
    // CallStaticLongMethod is fatal in invoke.
    return result == called || (called == JavaType::Object && result == JavaType::String);
}

// Arguments in a va_list arrive promoted: small integers as int, float as double.
std::vector<jvalue> readArguments(const MethodSignature& signature, va_list args) {
    std::vector<jvalue> values(signature.params.size());
    // The list can only be walked forwards and carries no types, so the parameters must be read in
    // signature order, each with its promoted type. A wrong type would spoil that argument and
    // possibly those after it.
    for (std::size_t i = 0; i < values.size(); ++i) {
        jvalue& v = values[i];
        switch (signature.params[i]) {
        case JavaType::Boolean: v.z = static_cast<jboolean>(va_arg(args, int)); break;
        case JavaType::Byte: v.b = static_cast<jbyte>(va_arg(args, int)); break;
        case JavaType::Char: v.c = static_cast<jchar>(va_arg(args, int)); break;
        case JavaType::Short: v.s = static_cast<jshort>(va_arg(args, int)); break;
        case JavaType::Int: v.i = va_arg(args, jint); break;
        case JavaType::Long: v.j = va_arg(args, jlong); break;
        case JavaType::Float: v.f = static_cast<jfloat>(va_arg(args, double)); break;
        case JavaType::Double: v.d = va_arg(args, double); break;
        case JavaType::String:
        // Any reference is taken as a plain pointer here; whether it is live and of the right kind
        // is checked later by fromJvalue.
        case JavaType::Object: v.l = va_arg(args, jobject); break;
        case JavaType::Void: break;
        }
    }
    return values;
}

}  // namespace

// The served entry points; a friend of JavaVm.
struct JniFunctions {
    using Object = JavaVm::JavaObject;

    // --- the invocation interface ---

    static jint getEnv(JavaVM* vm, void** env, jint version) {
        if (!env) jniFatal("GetEnv", "no place for the environment");
        JavaVm& self = JavaVm::of(vm);
        *env = nullptr;
        // The attach state is tested before the version, so a detached thread gets JNI_EDETACHED
        // even when it asks for an unknown version. In both failures *env has already been set to
        // null.
        if (!self.attached_) return JNI_EDETACHED;
        // Both tests must pass: raising the highest version does not admit one that knownVersion
        // does not list.
        if (!knownVersion(version) || version > self.highestVersion_) return JNI_EVERSION;
        *env = self.env();
        return JNI_OK;
    }

    static jint attachCurrentThread(JavaVM* vm, void** env, void* /*args*/) {
        if (!env) jniFatal("AttachCurrentThread", "no place for the environment");
        JavaVm& self = JavaVm::of(vm);
        // A failed attach leaves attached_ as it was, so GetEnv afterwards answers as it did
        // before.
        if (self.attachFails_) {
            *env = nullptr;
            return JNI_ERR;
        }
        self.attached_ = true;
        *env = self.env();
        return JNI_OK;
    }

    static jint detachCurrentThread(JavaVM* vm) {
        JavaVm::of(vm).attached_ = false;
        return JNI_OK;
    }

    static jint getJavaVM(JNIEnv* env, JavaVM** vm) {
        if (!vm) jniFatal("GetJavaVM", "no place for the VM");
        *vm = JavaVm::of(env).javaVM();
        return JNI_OK;
    }

    // --- the class and its static methods ---

    static jclass findClass(JNIEnv* env, const char* name) {
        JavaVm& self = JavaVm::of(env);
        // Each success adds a new local reference to the current frame, which the caller has to
        // delete or leave to the frame's pop.
        if (name && self.classAvailable_ && name == ClassRegistry::kClassName) return self.newClassRef();
        self.raise("java/lang/NoClassDefFoundError", name ? name : "null");
        return nullptr;
    }

    static jmethodID getStaticMethodID(JNIEnv* env, jclass cls, const char* name, const char* signature) {
        JavaVm& self = JavaVm::of(env);
        if (!name || !signature) jniFatal("GetStaticMethodID", "a null name or signature");
        self.requireClass(cls, "GetStaticMethodID");
        if (const StaticMethod* method = self.classes_.find(name, signature)) {
            // The id handed out is the registry's number dressed as a pointer. It must not be
            // dereferenced; methodOf turns it back into the number for the lookup.
            return reinterpret_cast<jmethodID>(static_cast<std::uintptr_t>(method->id));
        }
        self.raise("java/lang/NoSuchMethodError", name);
        return nullptr;
    }

    // readArguments gives the raw arguments once the method, and so their types, are known.
    template <typename R, typename ReadArguments>
    static R invoke(JNIEnv* env, jclass cls, jmethodID id, const char* function, ReadArguments&& readArguments) {
        // The order matters: the id is resolved and the return type checked before any argument is
        // read, because only the method's signature tells how to read them. References become C++
        // values next, so the handler gets copies of strings and no JNI handles. An exception text
        // from the handler turns into a pending RuntimeException.
        JavaVm& self = JavaVm::of(env);
        const StaticMethod& method = self.methodOf(cls, id, function);
        if (!returnsAs(method.signature.result, JniType<R>::type)) {
            jniFatal(function, method.name + " " + method.signatureText + " does not return " +
                                   std::string(typeName(JniType<R>::type)));
        }
        const std::vector<jvalue> raw = readArguments(method.signature);
        std::vector<JavaValue> args;
        args.reserve(raw.size());
        for (std::size_t i = 0; i < raw.size(); ++i) {
            args.push_back(self.fromJvalue(method.signature.params[i], raw[i], function));
        }
        const ClassRegistry::Outcome outcome = self.classes_.call(method, args);
        if (!outcome.exception.empty()) {
            self.raise("java/lang/RuntimeException", outcome.exception);
            // Zero or null is also a valid result, so the caller can tell a failure apart only by
            // checking for a pending exception.
            return R();
        }
        if constexpr (std::is_void_v<R>) {
            return;
        } else {
            // Converts by the method's own type, not by R: a string method called through
            // CallStaticObjectMethod must take the String branch of toJvalue to get a new local
            // reference.
            return JniType<R>::get(self.toJvalue(method.signature.result, outcome.result));
        }
    }

    template <typename R>
    static R callStaticV(JNIEnv* env, jclass cls, jmethodID id, va_list args) {
        return invoke<R>(env, cls, id, CallNames<R>::withList,
                         [&](const MethodSignature& signature) { return readArguments(signature, args); });
    }

    template <typename R>
    static R callStaticA(JNIEnv* env, jclass cls, jmethodID id, const jvalue* args) {
        return invoke<R>(env, cls, id, CallNames<R>::withArray, [&](const MethodSignature& signature) {
            // A null array is accepted for a method without parameters, where the range below is
            // empty. The array's length cannot be checked, so it must hold at least one jvalue per
            // parameter.
            if (!args && !signature.params.empty()) jniFatal(CallNames<R>::withArray, "no argument array");
            return std::vector<jvalue>(args, args + signature.params.size());
        });
    }

    template <typename R>
    static R callStatic(JNIEnv* env, jclass cls, jmethodID id, ...) {
        va_list args;
        va_start(args, id);
        // Reads args by reference, so it may only run between va_start and va_end; invoke uses it
        // before returning.
        const auto read = [&](const MethodSignature& signature) { return readArguments(signature, args); };
        if constexpr (std::is_void_v<R>) {
            invoke<R>(env, cls, id, CallNames<R>::plain, read);
            va_end(args);
        } else {
            // The result is held in a variable so that va_end runs before the return. A void call
            // has nothing to hold, hence the separate branch.
            const R result = invoke<R>(env, cls, id, CallNames<R>::plain, read);
            va_end(args);
            return result;
        }
    }

    // --- exceptions ---

    static jboolean exceptionCheck(JNIEnv* env) { return JavaVm::of(env).pending_ ? JNI_TRUE : JNI_FALSE; }

    // Gives a new local reference on each call and leaves the exception pending. The reference
    // shares the object, so it stays valid after ExceptionClear.
    static jthrowable exceptionOccurred(JNIEnv* env) {
        JavaVm& self = JavaVm::of(env);
        return self.pending_ ? static_cast<jthrowable>(self.newRef(self.pending_, "ExceptionOccurred")) : nullptr;
    }

    static void exceptionClear(JNIEnv* env) { JavaVm::of(env).pending_.reset(); }

    // As on a JVM, describing the exception also clears it.
    static void exceptionDescribe(JNIEnv* env) {
        JavaVm& self = JavaVm::of(env);
        if (!self.pending_) return;
        // The text is built from the pending exception, so it has to be logged before the reset.
        engine::log(engine::LogPriority::Warn, "JavaPart", "Exception in thread \"main\" " + self.pendingException());
        self.pending_.reset();
    }

    // --- strings ---

    static jstring newStringUTF(JNIEnv* env, const char* bytes) {
        // Null bytes give a null string and raise no exception.
        if (!bytes) return nullptr;
        JavaVm& self = JavaVm::of(env);
        return static_cast<jstring>(
            self.newRef(std::make_shared<const Object>(Object{Object::Kind::String, bytes, {}}), "NewStringUTF"));
    }

    static std::string textOfString(JNIEnv* env, jstring string, const char* function) {
        const JavaVm::ObjectPtr object = JavaVm::of(env).stringOf(string, function);
        // objectOf lets null through, so the string functions that need a real string reject it
        // here.
        if (!object) jniFatal(function, "a null string");
        return object->text;
    }

    static const char* getStringUTFChars(JNIEnv* env, jstring string, jboolean* isCopy) {
        const std::string text = textOfString(env, string, "GetStringUTFChars");
        // The extra byte holds the terminator. It also means that an empty string still gets an
        // allocation, and so an address of its own to serve as the map key.
        auto buffer = std::make_unique<char[]>(text.size() + 1);
        std::memcpy(buffer.get(), text.c_str(), text.size() + 1);
        if (isCopy) *isCopy = JNI_TRUE;
        // The pointer is taken before the buffer moves into the map. Moving a unique_ptr does not
        // move the heap block, so the address stays valid as key and as result until it is
        // released.
        const char* chars = buffer.get();
        JavaVm::of(env).utfBuffers_.emplace(chars, std::move(buffer));
        return chars;
    }

    static void releaseStringUTFChars(JNIEnv* env, jstring string, const char* chars) {
        // The string is only checked for being live, not for being the one the characters came
        // from. Characters must therefore be released before the string's last reference is
        // deleted.
        textOfString(env, string, "ReleaseStringUTFChars");
        // Erasing frees the buffer and forgets its address, so a second release of the same
        // pointer finds nothing and is fatal, as is a null pointer.
        if (JavaVm::of(env).utfBuffers_.erase(chars) == 0) {
            jniFatal("ReleaseStringUTFChars", "the characters did not come from GetStringUTFChars, or were released");
        }
    }

    static jsize getStringUTFLength(JNIEnv* env, jstring string) {
        // Counts stored bytes, without the terminator, so an encoded NUL adds 2 here but 1 in
        // GetStringLength.
        return static_cast<jsize>(textOfString(env, string, "GetStringUTFLength").size());
    }

    static jsize getStringLength(JNIEnv* env, jstring string) {
        return utf16Length(textOfString(env, string, "GetStringLength"));
    }

    // --- local references ---

    static void deleteLocalRef(JNIEnv* env, jobject ref) { JavaVm::of(env).deleteLocalRef(ref); }

    static jobject newLocalRef(JNIEnv* env, jobject ref) {
        JavaVm& self = JavaVm::of(env);
        JavaVm::ObjectPtr object = self.objectOf(ref, "NewLocalRef");
        // Both references lead to the same object, yet each counts in its frame and has to be
        // deleted by itself.
        return object ? self.newRef(std::move(object), "NewLocalRef") : nullptr;
    }

    static jint pushLocalFrame(JNIEnv* env, jint capacity) {
        // Refused here because JavaVm::pushLocalFrame would quietly turn a negative capacity into
        // 0.
        if (capacity < 0) return JNI_ERR;
        JavaVm::of(env).pushLocalFrame(capacity);
        return JNI_OK;
    }

    static jobject popLocalFrame(JNIEnv* env, jobject result) {
        JavaVm& self = JavaVm::of(env);
        // The result usually belongs to the frame about to go, so its object is held first, then
        // the frame is popped, and the new reference is made last so that it lands in the outer
        // frame. The old handle is dead if it came from the popped frame.
        JavaVm::ObjectPtr kept = self.objectOf(result, "PopLocalFrame");
        self.popLocalFrame();
        return kept ? self.newRef(std::move(kept), "PopLocalFrame") : nullptr;
    }

    static jint ensureLocalCapacity(JNIEnv* env, jint capacity) {
        if (capacity < 0) return JNI_ERR;
        JavaVm::Frame& frame = JavaVm::of(env).frames_.back();
        // The request is for further references on top of the live ones, and capacity never
        // shrinks: with 10 live and a capacity of 16, asking for 20 gives 30, while asking for 4
        // keeps 16.
        frame.capacity = std::max(frame.capacity, frame.live + static_cast<std::size_t>(capacity));
        return JNI_OK;
    }

    static jboolean isSameObject(JNIEnv* env, jobject a, jobject b) {
        JavaVm& self = JavaVm::of(env);
        // Compares identity, not content: two strings made from the same bytes differ, a reference
        // and its NewLocalRef copy match, and two nulls match.
        return self.objectOf(a, "IsSameObject") == self.objectOf(b, "IsSameObject") ? JNI_TRUE : JNI_FALSE;
    }
};

// Fills the variadic, va_list and array slots of one return type together; R must have a CallNames
// entry. Return types not listed in envFunctions, such as byte, keep their aborting stubs.
#define ZORBOLT_SERVE_CALLS(Type, R)                                    \
    t.CallStatic##Type##Method = &JniFunctions::callStatic<R>;          \
    t.CallStatic##Type##MethodV = &JniFunctions::callStaticV<R>;        \
    t.CallStatic##Type##MethodA = &JniFunctions::callStaticA<R>;

const JNINativeInterface_& envFunctions() {
    static const JNINativeInterface_ table = [] {
        JNINativeInterface_ t{};
        // Has to come first, since it writes every function slot and would overwrite served
        // entries set before it.
        fillUnsupported(t);
        t.GetJavaVM = &JniFunctions::getJavaVM;
        t.FindClass = &JniFunctions::findClass;
        t.GetStaticMethodID = &JniFunctions::getStaticMethodID;
        ZORBOLT_SERVE_CALLS(Void, void)
        ZORBOLT_SERVE_CALLS(Object, jobject)
        ZORBOLT_SERVE_CALLS(Boolean, jboolean)
        ZORBOLT_SERVE_CALLS(Int, jint)
        ZORBOLT_SERVE_CALLS(Long, jlong)
        ZORBOLT_SERVE_CALLS(Float, jfloat)
        ZORBOLT_SERVE_CALLS(Double, jdouble)
        t.ExceptionCheck = &JniFunctions::exceptionCheck;
        t.ExceptionOccurred = &JniFunctions::exceptionOccurred;
        t.ExceptionClear = &JniFunctions::exceptionClear;
        t.ExceptionDescribe = &JniFunctions::exceptionDescribe;
        t.NewStringUTF = &JniFunctions::newStringUTF;
        t.GetStringUTFChars = &JniFunctions::getStringUTFChars;
        t.ReleaseStringUTFChars = &JniFunctions::releaseStringUTFChars;
        t.GetStringUTFLength = &JniFunctions::getStringUTFLength;
        t.GetStringLength = &JniFunctions::getStringLength;
        t.DeleteLocalRef = &JniFunctions::deleteLocalRef;
        t.NewLocalRef = &JniFunctions::newLocalRef;
        t.PushLocalFrame = &JniFunctions::pushLocalFrame;
        t.PopLocalFrame = &JniFunctions::popLocalFrame;
        t.EnsureLocalCapacity = &JniFunctions::ensureLocalCapacity;
        t.IsSameObject = &JniFunctions::isSameObject;
        return t;
    }();
    return table;
}

#undef ZORBOLT_SERVE_CALLS

const JNIInvokeInterface_& vmFunctions() {
    // A static local is built once, on the first call, and lives until the program ends, so each
    // JavaVm can keep a plain pointer to it.
    static const JNIInvokeInterface_ table = [] {
        JNIInvokeInterface_ t{};
        fillUnsupported(t);
        t.GetEnv = &JniFunctions::getEnv;
        t.AttachCurrentThread = &JniFunctions::attachCurrentThread;
        t.DetachCurrentThread = &JniFunctions::detachCurrentThread;
        return t;
    }();
    return table;
}

}  // namespace host

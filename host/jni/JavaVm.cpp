/*
 * Holds the state behind a simulated JVM: a map of numbered local references, a stack of frames
 * that counts them, and one pending exception. References are made by newRef and looked up by
 * objectOf, which aborts on a handle it does not know, so misuse shows at the call that commits
 * it. toJvalue and fromJvalue carry values between C++ and JNI, and strings change encoding on the
 * way. The objects are immutable and shared, so dropping one reference leaves the others to the
 * same object intact.
 */
#include "host/jni/JavaVm.h"

#include <algorithm>
#include <cstring>

#include "engine/platform/Log.h"
#include "host/jni/JniFunctions.h"
#include "host/jni/JniStubs.h"

namespace host {
namespace {

constexpr const char* kLogTag = "JavaPart";

std::string javaName(std::string_view jniName) {
    std::string name(jniName);
    std::replace(name.begin(), name.end(), '/', '.');
    return name;
}

// Java strings reach native code as modified UTF-8, where a NUL character is the pair C0 80.
std::string toModifiedUtf8(const std::string& text) {
    // The result can outgrow the reserve: "a", NUL, "b" is 3 bytes going in and 4 coming out (61
    // C0 80 62). With no zero byte inside, C code that stops at the terminator still sees the
    // whole string.
    std::string bytes;
    bytes.reserve(text.size());
    for (const char c : text) {
        if (c == '\0') bytes += "\xC0\x80";
        else bytes += c;
    }
    return bytes;
}

std::string fromModifiedUtf8(const std::string& bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // compare clamps its range at the end of the text, so a lone C0 as the last byte does not
        // match and is copied unchanged.
        if (bytes.compare(i, 2, "\xC0\x80") == 0) {
            text += '\0';
            ++i;
        } else {
            text += bytes[i];
        }
    }
    return text;
}

}  // namespace

// The registry is held by reference and must outlive the VM. One class object is made here and
// shared by all class references, which lets requireClass compare pointers instead of names. The
// first frame is the base frame, which popLocalFrame refuses to remove.
JavaVm::JavaVm(const ClassRegistry& classes)
    : classes_(classes),
      vm_{JavaVM_{&vmFunctions()}, this},
      env_{JNIEnv_{&envFunctions()}, this},
      class_(std::make_shared<const JavaObject>(
          JavaObject{JavaObject::Kind::Class, std::string(ClassRegistry::kClassName), {}})),
      frames_{Frame{kFrameCapacity}} {}

JavaVm::~JavaVm() {
    if (!refs_.empty() || !utfBuffers_.empty()) {
        engine::logf(engine::LogPriority::Warn, kLogTag, "%zu local references and %zu string buffers leaked",
                     refs_.size(), utfBuffers_.size());
    }
}

std::string JavaVm::pendingException() const {
    if (!pending_) return {};
    return javaName(pending_->text) + ": " + pending_->message;
}

void JavaVm::throwNew(std::string_view className, std::string_view message) { raise(className, message); }

void JavaVm::raise(std::string_view className, std::string_view message) {
    // A newer exception replaces one that is still pending; there is no queue.
    pending_ = std::make_shared<const JavaObject>(
        JavaObject{JavaObject::Kind::Throwable, std::string(className), std::string(message)});
}

void JavaVm::pushLocalFrame(jint capacity) {
    // The clamp comes before the cast, since -1 as a size_t would be a huge capacity and the frame
    // would never warn.
    frames_.push_back(Frame{static_cast<std::size_t>(std::max<jint>(capacity, 0))});
}

void JavaVm::popLocalFrame() {
    if (frames_.size() == 1) jniFatal("PopLocalFrame", "no local frame was pushed");
    // References remember their frame by index, and the next push reuses that index. They must go
    // together with the frame, or they would seem to belong to its successor.
    const std::size_t top = frames_.size() - 1;
    std::erase_if(refs_, [top](const auto& entry) { return entry.second.frame == top; });
    frames_.pop_back();
}

jclass JavaVm::newClassRef() { return static_cast<jclass>(newRef(class_, "FindClass")); }

void JavaVm::deleteLocalRef(jobject ref) {
    if (!ref) return;
    const auto it = refs_.find(reinterpret_cast<std::uintptr_t>(ref));
    if (it == refs_.end()) jniFatal("DeleteLocalRef", "the reference is not a live local reference");
    // The reference may live in an outer frame, so the count to lower is that of its own frame,
    // not of the top one.
    --frames_[it->second.frame].live;
    refs_.erase(it);
}

jvalue JavaVm::toJvalue(JavaType type, const JavaValue& value) {
    jvalue v{};
    switch (type) {
    case JavaType::Boolean: v.z = std::get<bool>(value) ? JNI_TRUE : JNI_FALSE; break;
    case JavaType::Byte: v.b = static_cast<jbyte>(std::get<std::int32_t>(value)); break;
    case JavaType::Char: v.c = static_cast<jchar>(std::get<std::int32_t>(value)); break;
    case JavaType::Short: v.s = static_cast<jshort>(std::get<std::int32_t>(value)); break;
    case JavaType::Int: v.i = std::get<std::int32_t>(value); break;
    case JavaType::Long: v.j = std::get<std::int64_t>(value); break;
    case JavaType::Float: v.f = std::get<float>(value); break;
    case JavaType::Double: v.d = std::get<double>(value); break;
    case JavaType::String:
        // A null value creates no reference and adds nothing to the frame's count.
        if (const auto* text = std::get_if<std::string>(&value)) {
            v.l = newRef(std::make_shared<const JavaObject>(
                             JavaObject{JavaObject::Kind::String, toModifiedUtf8(*text), {}}),
                         "NewStringUTF");
        }
        break;
    case JavaType::Void:
    case JavaType::Object: break;
    }
    return v;
}

JavaValue JavaVm::fromJvalue(JavaType type, const jvalue& value, const char* function) {
    switch (type) {
    case JavaType::Void: return JavaValue{};
    case JavaType::Boolean: return value.z != JNI_FALSE;
    case JavaType::Byte: return std::int32_t{value.b};
    // char widens without a sign and byte with one: a char of 0xFFFF gives 65535, a byte of 0xFF
    // gives -1.
    case JavaType::Char: return std::int32_t{value.c};
    case JavaType::Short: return std::int32_t{value.s};
    case JavaType::Int: return std::int32_t{value.i};
    case JavaType::Long: return std::int64_t{value.j};
    case JavaType::Float: return value.f;
    case JavaType::Double: return value.d;
    case JavaType::String: {
        const ObjectPtr object = stringOf(static_cast<jstring>(value.l), function);
        if (!object) return nullptr;
        return fromModifiedUtf8(object->text);
    }
    case JavaType::Object:
        // Null is the one object argument that passes; a live reference has no JavaValue form.
        if (objectOf(value.l, function)) jniFatal(function, "an object argument the desktop Java part cannot read");
        return nullptr;
    }
    return JavaValue{};
}

jobject JavaVm::newRef(ObjectPtr object, const char* function) {
    Frame& frame = frames_.back();
    ++frame.live;
    // Warns once per frame: with a capacity of 16 the 17th live reference logs, and later ones
    // stay silent.
    if (frame.live > frame.capacity && !frame.warned) {
        frame.warned = true;
        engine::logf(engine::LogPriority::Warn, kLogTag,
                     "%s: %zu local references in a frame made for %zu (a leak, or EnsureLocalCapacity missing)",
                     function, frame.live, frame.capacity);
    }
    // Handles count up from 1 and are not reused, so a null reference never collides with a live
    // one and a deleted handle is recognised as dead.
    const std::uintptr_t handle = nextRef_++;
    refs_.emplace(handle, LocalRef{std::move(object), frames_.size() - 1});
    return reinterpret_cast<jobject>(handle);
}

JavaVm::ObjectPtr JavaVm::objectOf(jobject ref, const char* function) const {
    if (!ref) return nullptr;
    const auto it = refs_.find(reinterpret_cast<std::uintptr_t>(ref));
    if (it == refs_.end()) jniFatal(function, "a reference that is not live (deleted, or never made)");
    return it->second.object;
}

JavaVm::ObjectPtr JavaVm::stringOf(jstring ref, const char* function) const {
    ObjectPtr object = objectOf(ref, function);
    if (object && object->kind != JavaObject::Kind::String) jniFatal(function, "the reference is not a java.lang.String");
    return object;
}

void JavaVm::requireClass(jclass cls, const char* function) const {
    // A null class reference fails here too, because objectOf gives null for it and class_ is
    // never null.
    if (objectOf(cls, function) != class_) {
        jniFatal(function, "the class is not a reference to " + std::string(ClassRegistry::kClassName));
    }
}

const StaticMethod& JavaVm::methodOf(jclass cls, jmethodID id, const char* function) const {
    requireClass(cls, function);
    const StaticMethod* method = classes_.byId(reinterpret_cast<std::uintptr_t>(id));
    if (!method) jniFatal(function, "not a method id of a method that exists");
    return *method;
}

}  // namespace host

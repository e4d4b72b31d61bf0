// The desktop stand-in for the app's Java part: the class "com/kelto/vexa/FSAds" served by C++
// handlers behind our own Java VM, installed as the process's VM for the engine, and the way
// back into the library's native callbacks. Modes: record (fixed answers, see RecordAnswers),
// none (no VM at all) and desktop (real services, defined from outside with define()).
// Depends on JavaVm, ClassRegistry, NativeCallbacks, RecordAnswers and engine/platform/Jni.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "host/jni/ClassRegistry.h"
#include "host/jni/JavaValue.h"
#include "host/jni/JavaVm.h"
#include "host/jni/NativeCallbacks.h"
#include "host/jni/RecordAnswers.h"

namespace host {

class JavaPart {
public:
    JavaPart() = default;
    // Takes its VM back from the engine if it is still installed.
    ~JavaPart();
    JavaPart(const JavaPart&) = delete;
    JavaPart& operator=(const JavaPart&) = delete;

    // A static method of the class; a second definition replaces the handler. False for a
    // signature that is malformed or uses objects other than strings.
    bool define(std::string_view name, std::string_view signature, StaticHandler handler);
    // Makes GetStaticMethodID miss the method (NoSuchMethodError).
    void remove(std::string_view name, std::string_view signature);

    // The journal shows Encrypt's plain text and Decrypt's result as "<secret>" (real services).
    void setMaskAccountTexts(bool mask) { classes_.setMaskAccountTexts(mask); }
    // Record mode: every bridge method with its fixed answer, then install().
    void installRecord(const RecordSettings& settings);
    // No Java VM at all: every bridge call takes its failure path.
    void installNone();
    // This part's VM becomes the process's Java VM (engine::Jni).
    void install();
    bool installed() const;

    // A native callback the game does not have, for tests: Fn is its type after the
    // environment and the class, e.g. void(jstring, jint).
    template <typename Fn>
    void declareNative(std::string_view name) {
        callbacks_.declare<Fn>(name);
    }
    // The Java part calls Java_com_kelto_vexa_FSAds_<name>. False, with the reason in error and
    // nothing called, when no VM is installed, the callback is unknown or not exported, or the
    // arguments do not fit its signature. result receives what the callback returned.
    bool callNative(std::string_view name, std::span<const JavaValue> args, std::string& error,
                    JavaValue* result = nullptr);
    // args is a JSON array, as in the script command `call NAME JSON-ARRAY`.
    bool callNative(std::string_view name, std::string_view jsonArgs, std::string& error);
    // The script command `reply TAG BODY`: ApiHTTPResponse(TAG, BODY).
    bool reply(std::string_view tag, std::string_view body, std::string& error);

    JavaVm& vm() { return vm_; }
    const JavaVm& vm() const { return vm_; }
    std::size_t liveLocalRefs() const { return vm_.liveLocalRefs(); }

private:
    ClassRegistry classes_;
    JavaVm vm_{classes_};
    NativeCallbacks callbacks_;
};

}  // namespace host

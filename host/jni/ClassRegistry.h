// The static methods of the Java class "com/kelto/vexa/FSAds" as the desktop Java part serves
// them: C++ handlers by name and JNI signature. Every call through it is journaled.
// Depends on JavaValue and the engine journal and log.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/jni/JavaValue.h"

namespace host {

// Gets the arguments in the form their types keep them (see coerce); answers with a value of the
// method's result type. An exception it throws reaches the native caller as a pending Java exception.
using StaticHandler = std::function<JavaValue(std::span<const JavaValue>)>;

struct StaticMethod {
    std::string name;
    std::string signatureText;
    MethodSignature signature;
    StaticHandler handler;
    std::uint64_t id = 0;  // what the method's jmethodID stands for; never reused
};

class ClassRegistry {
public:
    static constexpr std::string_view kClassName = "com/kelto/vexa/FSAds";

    // Adds the method, or gives an existing one a new handler (its method id stays valid).
    // False, with a log line, for a signature that is malformed or takes or returns an object
    // other than a string.
    bool define(std::string_view name, std::string_view signature, StaticHandler handler);
    void remove(std::string_view name, std::string_view signature);

    const StaticMethod* find(std::string_view name, std::string_view signature) const;
    const StaticMethod* byId(std::uint64_t id) const;

    struct Outcome {
        JavaValue result;       // of the method's result type; null when the handler threw
        std::string exception;  // what the handler threw; empty when it returned
    };
    // Runs the handler (an empty one answers the result type's default) and journals the call.
    // A result of the wrong type is logged and replaced by the type's default.
    Outcome call(const StaticMethod& method, std::span<const JavaValue> args) const;

    // Real services: the journal shows the cipher's plain side as "<secret>".
    void setMaskAccountTexts(bool mask) { maskAccountTexts_ = mask; }

private:
    bool maskAccountTexts_ = false;
    std::vector<std::unique_ptr<StaticMethod>> methods_;
    std::uint64_t nextId_ = 1;
};

}  // namespace host

/*
 * Ties the method table, the VM and the native callbacks together. The engine's one VM pointer is
 * the shared state: install() sets it, and callNative() refuses to run while it is not this part's
 * own. The JSON form and reply() both end in the callNative() that takes values.
 */
#include "host/jni/JavaPart.h"

#include <vector>

#include "engine/platform/Jni.h"

namespace host {

JavaPart::~JavaPart() {
    // Clears the pointer only if it is still this part's, so destroying one part leaves another
    // one's VM installed.
    if (installed()) engine::Jni::setVM(nullptr);
}

bool JavaPart::define(std::string_view name, std::string_view signature, StaticHandler handler) {
    return classes_.define(name, signature, std::move(handler));
}

void JavaPart::remove(std::string_view name, std::string_view signature) { classes_.remove(name, signature); }

void JavaPart::installRecord(const RecordSettings& settings) {
    // The answers are defined first, so the engine does not meet a VM whose methods are still
    // missing.
    defineRecordAnswers(*this, settings);
    install();
}

void JavaPart::installNone() { engine::Jni::setVM(nullptr); }

void JavaPart::install() { engine::Jni::setVM(vm_.javaVM()); }

bool JavaPart::installed() const { return engine::Jni::vm() == vm_.javaVM(); }

bool JavaPart::callNative(std::string_view name, std::span<const JavaValue> args, std::string& error,
                          JavaValue* result) {
    if (!installed()) {
        error = "there is no Java part to call " + std::string(name) + " (bridge mode none)";
        return false;
    }
    return callbacks_.call(vm_, name, args, error, result);
}

bool JavaPart::callNative(std::string_view name, std::string_view jsonArgs, std::string& error) {
    std::vector<JavaValue> args;
    if (!parseJsonArray(jsonArgs, args, error)) {
        // The right side still reads the parser's reason, giving for example "the arguments of X
        // are not a JSON array".
        error = "the arguments of " + std::string(name) + " are " + error;
        return false;
    }
    return callNative(name, args, error);
}

bool JavaPart::reply(std::string_view tag, std::string_view body, std::string& error) {
    const JavaValue args[] = {std::string(tag), std::string(body)};
    return callNative("ApiHTTPResponse", args, error);
}

}  // namespace host

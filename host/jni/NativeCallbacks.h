// The native callbacks the Java part calls back: exported C functions named
// "Java_com_kelto_vexa_FSAds_<name>", found in the process with dlsym and called with arguments
// converted by their JNI signature, which each callback's C++ type states.
// Depends on jni.h, JavaVm, JniTypes and JavaValue.
#pragma once

#include <jni.h>

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/jni/JavaValue.h"
#include "host/jni/JavaVm.h"
#include "host/jni/JniTypes.h"

namespace host {

// Calls symbol as a callback of one C++ type; args holds one jvalue per parameter.
using NativeInvoker = JavaValue (*)(void* symbol, JavaVm& vm, jclass cls, const jvalue* args);

struct NativeCallback {
    std::string name;
    std::string signatureText;
    MethodSignature signature;
    NativeInvoker invoke;
};

class NativeCallbacks {
public:
    static constexpr std::string_view kSymbolPrefix = "Java_com_kelto_vexa_FSAds_";

    // Knows every callback of the game.
    NativeCallbacks();

    // Adds (or retypes) a callback; Fn is its type after the environment and the class,
    // e.g. void(jstring, jboolean).
    template <typename Fn>
    void declare(std::string_view name);

    const NativeCallback* find(std::string_view name) const;

    // Converts args by the callback's signature, journals the call and makes it, then deletes
    // the local references it made. False, with the reason in error, when the callback is
    // unknown, not exported, or given arguments that do not fit; nothing is called then.
    bool call(JavaVm& vm, std::string_view name, std::span<const JavaValue> args, std::string& error,
              JavaValue* result = nullptr) const;

private:
    template <typename Fn>
    struct Invoker;

    void add(std::string_view name, std::string signature, NativeInvoker invoke);

    std::vector<NativeCallback> callbacks_;
};

template <typename R, typename... Args>
struct NativeCallbacks::Invoker<R(Args...)> {
    static JavaValue invoke(void* symbol, JavaVm& vm, jclass cls, [[maybe_unused]] const jvalue* args) {
        const auto callback = reinterpret_cast<R (*)(JNIEnv*, jclass, Args...)>(symbol);
        return [&]<std::size_t... I>(std::index_sequence<I...>) -> JavaValue {
            if constexpr (std::is_void_v<R>) {
                callback(vm.env(), cls, JniType<Args>::get(args[I])...);
                return JavaValue{};
            } else {
                const jvalue result = JniType<R>::put(callback(vm.env(), cls, JniType<Args>::get(args[I])...));
                return vm.fromJvalue(JniType<R>::type, result, "a native callback's result");
            }
        }(std::index_sequence_for<Args...>{});
    }
};

template <typename Fn>
void NativeCallbacks::declare(std::string_view name) {
    add(name, JniSignatureOf<Fn>::text(), &Invoker<Fn>::invoke);
}

}  // namespace host

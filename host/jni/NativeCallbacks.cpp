#include "host/jni/NativeCallbacks.h"

#include <dlfcn.h>

#include <algorithm>
#include <map>

#include "engine/platform/Journal.h"
#ifdef __EMSCRIPTEN__
#include "game/bridge/FSAdsCallbacks.h"
#endif

namespace host {
namespace {

auto named(std::string_view name) {
    return [name](const NativeCallback& c) { return c.name == name; };
}

// A login made on the Java side hands over the player's password (the credential text, second
// argument): the journal shows it masked in every mode, as the cipher's plain texts are shown
// with real services, since a recorded journal is read and shared.
std::string journalArgs(std::string_view callback, std::vector<JavaValue> args) {
    if (callback == "ApiLoginResult" && args.size() > 1 && std::holds_alternative<std::string>(args[1])) {
        args[1] = std::string("<secret>");
    }
    return toJson(args);
}

// The exported native callback of that symbol name, or null. The browser's build is one
// static program without a dynamic symbol table, so its callbacks are listed here.
void* findCallback(const std::string& symbolName) {
#ifdef __EMSCRIPTEN__
#define ZORBOLT_CALLBACK(name) {"Java_com_kelto_vexa_FSAds_" #name, reinterpret_cast<void*>(&Java_com_kelto_vexa_FSAds_##name)}
    static const std::map<std::string, void*> callbacks{
        ZORBOLT_CALLBACK(ApiCoinUpdate),
        ZORBOLT_CALLBACK(ApiHTTPResponse),
        ZORBOLT_CALLBACK(ApiInAppAdResponse),
        ZORBOLT_CALLBACK(ApiInAppResponse),
        ZORBOLT_CALLBACK(ApiLoginResult),
        ZORBOLT_CALLBACK(ApiMiniGameDisabled),
        ZORBOLT_CALLBACK(ApiNetworkConnect),
        ZORBOLT_CALLBACK(ApiOnBackup),
        ZORBOLT_CALLBACK(ApiProductInfo),
        ZORBOLT_CALLBACK(ApiRankUpdate),
        ZORBOLT_CALLBACK(ApiScoreRestore),
        ZORBOLT_CALLBACK(ApiScoreUpdate),
        ZORBOLT_CALLBACK(ApiStartChallenge),
    };
#undef ZORBOLT_CALLBACK
    const auto found = callbacks.find(symbolName);
    return found == callbacks.end() ? nullptr : found->second;
#else
    return dlsym(RTLD_DEFAULT, symbolName.c_str());
#endif
}

}  // namespace

NativeCallbacks::NativeCallbacks() {
    declare<void(jstring, jstring)>("ApiHTTPResponse");
    declare<void(jstring, jstring, jstring, jboolean)>("ApiLoginResult");
    for (const char* name : {"ApiInAppAdResponse", "ApiInAppResponse", "ApiProductInfo", "ApiRankUpdate",
                             "ApiStartChallenge"}) {
        declare<void(jstring)>(name);
    }
    declare<void(jboolean)>("ApiNetworkConnect");
    declare<jstring()>("ApiOnBackup");
    // These read no parameters, so the Java part passes none.
    for (const char* name : {"ApiScoreRestore", "ApiScoreUpdate", "ApiCoinUpdate", "ApiMiniGameDisabled"}) {
        declare<void()>(name);
    }
}

void NativeCallbacks::add(std::string_view name, std::string signature, NativeInvoker invoke) {
    MethodSignature parsed = *parseSignature(signature);
    NativeCallback callback{std::string(name), std::move(signature), std::move(parsed), invoke};
    const auto existing = std::find_if(callbacks_.begin(), callbacks_.end(), named(name));
    if (existing != callbacks_.end()) *existing = std::move(callback);
    else callbacks_.push_back(std::move(callback));
}

const NativeCallback* NativeCallbacks::find(std::string_view name) const {
    const auto it = std::find_if(callbacks_.begin(), callbacks_.end(), named(name));
    return it == callbacks_.end() ? nullptr : &*it;
}

bool NativeCallbacks::call(JavaVm& vm, std::string_view name, std::span<const JavaValue> args, std::string& error,
                           JavaValue* result) const {
    const NativeCallback* callback = find(name);
    if (!callback) {
        error = "no native callback is called " + std::string(name);
        return false;
    }
    const std::vector<JavaType>& params = callback->signature.params;
    if (args.size() != params.size()) {
        error = callback->name + " " + callback->signatureText + " takes " + std::to_string(params.size()) +
                " arguments, not " + std::to_string(args.size());
        return false;
    }
    std::vector<JavaValue> fitted;
    for (std::size_t i = 0; i < args.size(); ++i) {
        auto value = coerce(params[i], args[i]);
        if (!value) {
            error = "argument " + std::to_string(i + 1) + " of " + callback->name + " is " +
                    std::string(kindName(args[i])) + " where " + std::string(typeName(params[i])) + " is due";
            return false;
        }
        fitted.push_back(std::move(*value));
    }
    const std::string symbolName = std::string(kSymbolPrefix) + callback->name;
    void* symbol = findCallback(symbolName);
    if (!symbol) {
        error = symbolName + " is not exported in this process";
        return false;
    }

    engine::JournalEntry("native").set("method", callback->name).setRaw("args", journalArgs(callback->name, fitted)).commit();
    // The callback gets a native method's frame, beside the class and the arguments made here.
    vm.pushLocalFrame(JavaVm::kFrameCapacity + static_cast<jint>(params.size() + 1));
    const jclass cls = vm.newClassRef();
    std::vector<jvalue> raw;
    for (std::size_t i = 0; i < params.size(); ++i) raw.push_back(vm.toJvalue(params[i], fitted[i]));
    JavaValue answer = callback->invoke(symbol, vm, cls, raw.data());
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (params[i] == JavaType::String) vm.deleteLocalRef(raw[i].l);
    }
    vm.deleteLocalRef(cls);
    // Whatever the callback itself left goes with its frame, as when a native method returns to Java.
    vm.popLocalFrame();
    if (result) *result = std::move(answer);
    return true;
}

}  // namespace host

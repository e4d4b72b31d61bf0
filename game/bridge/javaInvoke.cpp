// The calls into the app's Java part, each through one short-lived JavaCall.
#include "game/bridge/javaInvoke.h"

#include <string_view>
#include <vector>

#include "engine/base/Values.h"
#include "engine/platform/Jni.h"
#include "engine/platform/Log.h"
#include "game/bridge/JniText.h"
#include "game/shell/DebugLog.h"
#include "game/shell/GameConfig.h"
#include "protocol/Credential.h"

namespace {

void logLine(const char* text) { engine::log(engine::LogPriority::Debug, javaInvoke::kLogTag, text); }

// A Java exception left pending would poison every later JNI call of this thread.
bool clearPendingException(JNIEnv* env) {
    // Returns whether an exception was pending, so callers can clear and test in one step.
    if (!env->ExceptionCheck()) return false;
    env->ExceptionClear();
    return true;
}

// One static call: the lookups when made, the argument strings while it runs, and every
// local reference deleted when it goes out of scope.
class JavaCall {
public:
    // A failed lookup has been logged and cleaned up already; the object then only reports false,
    // and no other method may be used on it.
    JavaCall(const char* method, const char* signature) : method_(method) {
        ready_ = javaInvoke::getStaticMethodInfo(info_, method, signature);
    }
    // Local references are otherwise freed only when control returns to Java, so a long-running
    // native thread would pile them up. A failed lookup has left nothing to delete.
    ~JavaCall() {
        if (!ready_) return;
        for (jobject ref : refs_) info_.env->DeleteLocalRef(ref);
        info_.env->DeleteLocalRef(info_.classID);
    }
    // A copy would delete the same references a second time.
    JavaCall(const JavaCall&) = delete;
    JavaCall& operator=(const JavaCall&) = delete;

    explicit operator bool() const { return ready_; }

    // Makes one argument and remembers its reference for the destructor. A failure is only noted
    // here; callVoid and callText check the note and then skip the Java call.
    jstring text(std::string_view value) {
        jstring string = jniText::toJava(info_.env, value);
        if (string == nullptr) argumentsFailed_ = true;
        else refs_.push_back(string);
        return string;
    }

    // The arguments travel through C varargs, so neither the compiler nor JNI converts them: their
    // number, order and exact types must match the signature given to the constructor.
    template <class... Args>
    void callVoid(Args... args) {
        if (!argumentsReady()) return;
        info_.env->CallStaticVoidMethod(info_.classID, info_.methodID, args...);
        afterCall();
    }

    template <class... Args>
    std::string callText(Args... args) {
        if (!argumentsReady()) return {};
        auto result = static_cast<jstring>(info_.env->CallStaticObjectMethod(info_.classID, info_.methodID, args...));
        // The exception is checked before the result is used, because a result is meaningless
        // after a throw and fromJava makes JNI calls of its own.
        const bool threw = afterCall();
        std::string text = threw ? std::string() : jniText::fromJava(info_.env, result);
        // The result is not among the stored references, so it is deleted here once its text has
        // been copied.
        if (result != nullptr) info_.env->DeleteLocalRef(result);
        return text;
    }

private:
    bool argumentsReady() {
        if (!argumentsFailed_) return true;
        // A string that could not be made usually leaves an OutOfMemoryError pending; it is
        // cleared so the thread can go on using JNI.
        clearPendingException(info_.env);
        engine::logf(engine::LogPriority::Debug, javaInvoke::kLogTag, "Failed to make the arguments of %s", method_);
        return false;
    }
    // True means that the Java method threw; the exception is logged and goes no further.
    bool afterCall() {
        if (!clearPendingException(info_.env)) return false;
        engine::logf(engine::LogPriority::Debug, javaInvoke::kLogTag, "Java exception in %s", method_);
        return true;
    }

    const char* method_;
    JavaMethodInfo info_;
    bool ready_ = false;
    bool argumentsFailed_ = false;
    std::vector<jobject> refs_;
};

// JNI notation: the parameter types in brackets, then the return type. Here three strings go in
// and one comes out.
constexpr const char* kThreeTextsToText = "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;";

// Returns "" when the method is not found, an argument cannot be made or Java throws, so callers
// cannot tell a failure from an empty answer.
std::string textCall(const char* method, const std::string& a1, const std::string& a2, const std::string& a3) {
    JavaCall call(method, kThreeTextsToText);
    if (!call) return {};
    jstring j1 = call.text(a1);
    jstring j2 = call.text(a2);
    jstring j3 = call.text(a3);
    return call.callText(j1, j2, j3);
}

void voidCall(const char* method) {
    JavaCall call(method, "()V");
    if (call) call.callVoid();
}

// Drops the blanks between JSON tokens; a blank inside a string value is part of the value.
std::string withoutBlanksBetweenTokens(const std::string& json) {
    std::string out;
    out.reserve(json.size());
    // Two flags track the position: inside a string or not, and right after a backslash or not.
    // The second keeps an escaped quote from ending the string. {"a": "b c"} becomes {"a":"b c"}:
    // the blank after the colon goes, the one in the value stays.
    bool inString = false;
    bool escaped = false;
    for (const char c : json) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == ' ') {
            // Only the space character is dropped; tabs and carriage returns pass through.
            continue;
        }
        out += c;
    }
    return out;
}

// A header value never carries a line break, which would start a header line of its own.
std::string headerValue(std::string value) {
    // Both characters are removed separately, so a lone one of either kind goes as well as a pair.
    javaInvoke::replaceAll(value, "\r", "");
    javaInvoke::replaceAll(value, "\n", "");
    return value;
}

}  // namespace

// A JNIEnv belongs to one thread, so it is asked for on each call and must not be kept for use on
// another thread. Returns null, after logging the reason, when there is none.
JNIEnv* javaInvoke::getJNIEnv() {
    JavaVM* vm = engine::Jni::vm();
    if (vm == nullptr) {
        logLine("Failed to get JNIEnv. The Java VM handle is null");
        return nullptr;
    }
    JNIEnv* env = nullptr;
    // The requested version is the minimum needed, not the one the VM runs.
    switch (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_4)) {
    case JNI_OK:
        return env;
    case JNI_EDETACHED:
        // A thread attached here stays attached for the rest of its life.
        if (vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) >= 0) return env;
        logLine("Failed to get the environment using AttachCurrentThread()");
        return nullptr;
    // Logs its own line and then falls into the general one, so this case leaves two lines in the
    // log.
    case JNI_EVERSION:
        logLine("JNI interface version 1.4 not supported");
        [[fallthrough]];
    default:
        logLine("Failed to get the environment using GetEnv()");
        return nullptr;
    }
}

// Fills info only when every step succeeds. From then on the caller owns info.classID, a local
// reference, and must delete it, as JavaCall's destructor does.
bool javaInvoke::getStaticMethodInfo(JavaMethodInfo& info, const char* methodName, const char* signature) {
    JNIEnv* env = getJNIEnv();
    if (env == nullptr) return false;
    jclass classID = env->FindClass(kClassPath);
    if (classID == nullptr) {
        // A failed lookup leaves a Java exception pending, so it is cleared before anything else
        // happens on this thread.
        clearPendingException(env);
        engine::logf(engine::LogPriority::Debug, kLogTag, "Failed to find class of %s", kClassPath);
        return false;
    }
    jmethodID methodID = env->GetStaticMethodID(classID, methodName, signature);
    if (methodID == nullptr) {
        clearPendingException(env);
        engine::logf(engine::LogPriority::Debug, kLogTag, "Failed to find static method id of %s", methodName);
        // On failure the caller receives nothing to release, so the class reference has to go
        // here.
        env->DeleteLocalRef(classID);
        return false;
    }
    info.env = env;
    info.classID = classID;
    info.methodID = methodID;
    return true;
}

void javaInvoke::replaceAll(std::string& text, const std::string& from, const std::string& to) {
    // An empty search text is found at every position, and the loop below would not end.
    if (from.empty()) return;
    // The search resumes behind the inserted text, so a replacement containing the search text is
    // not replaced again: "a" to "aa" turns "ba" into "baa" and stops.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

std::string javaInvoke::QueryConsent() {
    JavaCall call("QueryConsent", "()Ljava/lang/String;");
    // A failed call reads the same as an empty answer from Java.
    return call ? call.callText() : std::string();
}

std::string javaInvoke::Decrypt(const std::string& cipherText, const std::string& key1, const std::string& key2) {
    return textCall("Decrypt", cipherText, key1, key2);
}

std::string javaInvoke::Encrypt(const std::string& plainText, const std::string& key1, const std::string& key2) {
    return textCall("Encrypt", plainText, key1, key2);
}

void javaInvoke::showAppDownload(const std::string& storeId, int market) {
    JavaCall call("showAppDownload", "(Ljava/lang/String;I)V");
    if (!call) return;
    jstring id = call.text(storeId);
    // The signature's "I" is a 32-bit jint; the cast makes the vararg exactly that type.
    call.callVoid(id, static_cast<jint>(market));
}

std::string javaInvoke::getFileDir() {
    JavaCall call("getFileDir", "()Ljava/lang/String;");
    return call ? call.callText() : std::string();
}

void javaInvoke::showFB() { voidCall("showFB"); }

void javaInvoke::showAppSharing(const std::string& title, const std::string& packageId, int market) {
    JavaCall call("showAppSharing", "(Ljava/lang/String;Ljava/lang/String;I)V");
    if (!call) return;
    jstring jTitle = call.text(title);
    jstring jPackage = call.text(packageId);
    call.callVoid(jTitle, jPackage, static_cast<jint>(market));
}

void javaInvoke::executeHTTPRequest(const std::string& command, const std::string& path, const std::string& body) {
    std::string cleaned = body;
    // Removes raw line feeds only; the two characters \n that stand for one inside a JSON string
    // are left alone.
    replaceAll(cleaned, "\n", "");
    JavaCall call("ExecuteRequest", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V");
    if (!call) return;
    engine::log(engine::LogPriority::Debug, kDebugLogTag, "executeHTTPRequest");
    jstring jPath = call.text(path);
    jstring jCommand = call.text(command);
    jstring jBody = call.text(cleaned);
    // Java takes path, body, command, while this method takes command, path, body. All three are
    // strings in the signature, so a wrong order would pass unnoticed by compiler and JNI.
    call.callVoid(jPath, jBody, jCommand);
}

void javaInvoke::showAds(int on) {
    JavaCall call("showAds", "(I)V");
    if (call) call.callVoid(static_cast<jint>(on));
}

// Calls the same Java name as showAds(int), but with the signature "()V"; JNI tells overloads
// apart by signature alone.
void javaInvoke::showAd() { voidCall("showAds"); }

// Returns the complete HTTP/1.1 request as one text object and sends nothing itself. The body is
// cleaned before the headers are built, since the length header depends on its final size.
engine::Text* javaInvoke::getHTTPRequestData(const std::string& path, const std::string& body) {
    std::string cleaned = body;
    replaceAll(cleaned, "\n", "");
    cleaned = withoutBlanksBetweenTokens(cleaned);
    const GameConfig& service = gameConfig();
    // Built in full rather than through a formatted text object, whose length limit would cut
    // a long body below its own Content-Length.
    std::string request;
    // 256 is only a guess at the room the headers take; longer ones just make the string grow.
    request.reserve(cleaned.size() + 256);
    request += "POST " + headerValue(path) + " HTTP/1.1\r\n";
    // The line comes without its ending, which is added here. The credential is stripped of line
    // breaks before it goes in.
    request += protocol::authHeaderLine(headerValue(service.serviceCredential)) + "\r\n";
    request += "Content-Type: application/json\r\n";
    request += "Host: " + headerValue(service.serviceHost) + "\r\n";
    // Counts the bytes of the cleaned body, not the given one: {"a": 1} has 8 bytes, but {"a":1}
    // is sent with length 7. The second line break forms the empty line that ends the headers.
    request += "Content-Length: " + std::to_string(cleaned.size()) + "\r\n\r\n";
    request += cleaned;
    return engine::Text::create(request);
}

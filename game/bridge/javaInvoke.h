// javaInvoke reaches the phone's services through static methods of the app's Java class
// "com/kelto/vexa/FSAds", over JNI. Class and method are looked up afresh on every call;
// every failure is logged (tag "JavaInvoke", priority debug) and gives the default result.
// Depends on jni.h, engine/platform/Jni (the process's Java VM), Log and Values.
#pragma once

#include <jni.h>

#include <string>

namespace engine { class Text; }

// What getStaticMethodInfo finds; whoever receives it makes the call and then deletes classID.
struct JavaMethodInfo {
    JNIEnv* env = nullptr;
    jclass classID = nullptr;
    jmethodID methodID = nullptr;
};

class javaInvoke {
public:
    javaInvoke() = delete;

    static constexpr const char* kClassPath = "com/kelto/vexa/FSAds";
    static constexpr const char* kLogTag = "JavaInvoke";

    // "" when the call cannot be made.
    static std::string QueryConsent();
    static std::string Decrypt(const std::string& cipherText, const std::string& key1, const std::string& key2);
    static std::string Encrypt(const std::string& plainText, const std::string& key1, const std::string& key2);
    static void showAppDownload(const std::string& storeId, int market);
    static std::string getFileDir();
    static void showFB();
    static void showAppSharing(const std::string& title, const std::string& packageId, int market);
    // Hands one request to the Java part ("ExecuteRequest" with path, body, command); the reply
    // comes back through "ApiHTTPResponse" with the same command.
    static void executeHTTPRequest(const std::string& command, const std::string& path, const std::string& body);
    static void showAds(int on);
    // The argument-less "showAds".
    static void showAd();

    // The calling thread's JNI environment (attaching the thread when needed), or null.
    static JNIEnv* getJNIEnv();
    static bool getStaticMethodInfo(JavaMethodInfo& info, const char* methodName, const char* signature);
    // Every occurrence of from in text becomes to; inserted text is never searched again.
    // An empty from changes nothing.
    static void replaceAll(std::string& text, const std::string& from, const std::string& to);

    // The service's request text for path and body (autoreleased). Line feeds are dropped from
    // the body, and blanks between its JSON tokens; blanks inside string values stay. It is the
    // bridge's interface for a Java part that sends the bytes itself; the desktop one hands the
    // request to libcurl, which frames it alike, so in this program only the tests call it.
    static engine::Text* getHTTPRequestData(const std::string& path, const std::string& body);
};

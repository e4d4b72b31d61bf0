// The test's window into libzorbolt.so from a real JVM: native methods of the Java class
// "com/kelto/vexa/BridgeProbe" that run each bridge operation and report what the native
// side did (the events it posted, its journal, the player record). Built as its own library
// beside libzorbolt.so, so the game library carries no test code.
#include <jni.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/base/Values.h"
#include "engine/platform/Jni.h"
#include "engine/platform/Journal.h"
#include "engine/platform/NotificationHub.h"
#include "engine/platform/SettingsStore.h"
#include "game/bridge/EventNames.h"
#include "game/bridge/JniText.h"
#include "game/bridge/javaInvoke.h"
#include "game/shell/GameConfig.h"
#include "game/shell/gameData.h"

namespace {

// Each probe method is a thin crossing: Java strings become std::string, one bridge call or state
// read runs, and an answer, if there is one, goes back as a Java value. Setup has to come first,
// since it opens the settings store and registers the observers that fill the shared list of
// events. The take methods then read and empty what has piled up, and finish removes the observers
// and closes the store. The list has no lock around it, so posting and taking must not overlap on
// different threads.
std::vector<std::string>& postedEvents() {
    static std::vector<std::string> events;
    return events;
}

// Only the address counts: it is the key under which setup registers its observers and finish
// removes them together. The value 0 is not read.
const int kObserver = 0;

std::string text(JNIEnv* env, jstring value) { return jniText::fromJava(env, value); }
jstring java(JNIEnv* env, const std::string& value) { return jniText::toJava(env, value); }

// The last line gets its newline too: "a" and "b" give "a\nb\n", and an empty list gives an empty
// text. An entry that holds a newline itself cannot be told from two entries.
std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_com_kelto_vexa_BridgeProbe_setup(JNIEnv* env, jclass, jstring dataDir) {
    const std::string dir = text(env, dataDir);
    engine::SettingsStore::instance().open(dir + "/settings.db");
    configureGame({.sealKeyFile = dir + "/pwd.key"});
    engine::Journal::instance().setEnabled(true);
    // Only events posted under these names are recorded; one posted under another name leaves no
    // trace in takeEvents.
    for (const char* name : {events::httpresponse, events::userloggedin, events::enableDisableControls,
                             events::enabledisbalelead, events::rankupdate, events::assigninappads, events::assigninapp,
                             events::showbuyscreen, events::networkconnection, events::challengestart}) {
        // The lambda captures the pointer and not the characters, so the event names have to live
        // as long as the observers do.
        engine::NotificationHub::instance().addObserver(&kObserver, name, [name](engine::Ref* payload) {
            const auto* value = dynamic_cast<engine::Text*>(payload);
            postedEvents().push_back(std::string(name) + " " + (value != nullptr ? value->str() : std::string("<none>")));
        });
    }
}

// What a frame's end would do: the record's writes reach the store's file, which closes.
JNIEXPORT void JNICALL Java_com_kelto_vexa_BridgeProbe_finish(JNIEnv*, jclass) {
    // From here on nothing more is recorded, but events already in the list stay there until
    // takeEvents.
    engine::NotificationHub::instance().removeAllObservers(&kObserver);
    // endFrame has to run while the store is still open, so it comes before close.
    engine::SettingsStore::instance().endFrame();
    engine::SettingsStore::instance().close();
}

JNIEXPORT jstring JNICALL Java_com_kelto_vexa_BridgeProbe_takeEvents(JNIEnv* env, jclass) {
    const std::string all = joined(postedEvents());
    postedEvents().clear();
    // Pooled objects can go at this point because the list held copied strings, not the payloads
    // themselves.
    engine::AutoreleasePool::instance().drain();
    return java(env, all);
}

JNIEXPORT jstring JNICALL Java_com_kelto_vexa_BridgeProbe_takeJournal(JNIEnv* env, jclass) {
    const std::string all = joined(engine::Journal::instance().lines());
    engine::Journal::instance().clear();
    return java(env, all);
}

// "pwd" reads the field in memory and "stored pwd" the store's entry under the key "pwd", so a
// test can compare the two. A missing entry gives an empty text, while an unknown field name gives
// "?", which keeps a misspelt name from passing for an empty value.
JNIEXPORT jstring JNICALL Java_com_kelto_vexa_BridgeProbe_record(JNIEnv* env, jclass, jstring field) {
    const gameData* data = gameData::getData();
    const std::string name = text(env, field);
    if (name == "uid") return java(env, data->uid);
    if (name == "pwd") return java(env, data->pwd);
    if (name == "pid") return java(env, data->pid);
    if (name == "stored pwd") return java(env, engine::SettingsStore::instance().getString("pwd", ""));
    return java(env, "?");
}

JNIEXPORT jstring JNICALL Java_com_kelto_vexa_BridgeProbe_queryConsent(JNIEnv* env, jclass) {
    return java(env, javaInvoke::QueryConsent());
}

JNIEXPORT jstring JNICALL Java_com_kelto_vexa_BridgeProbe_decrypt(JNIEnv* env, jclass, jstring a, jstring b, jstring c) {
    return java(env, javaInvoke::Decrypt(text(env, a), text(env, b), text(env, c)));
}

JNIEXPORT jstring JNICALL Java_com_kelto_vexa_BridgeProbe_encrypt(JNIEnv* env, jclass, jstring a, jstring b, jstring c) {
    return java(env, javaInvoke::Encrypt(text(env, a), text(env, b), text(env, c)));
}

JNIEXPORT void JNICALL Java_com_kelto_vexa_BridgeProbe_showAppDownload(JNIEnv* env, jclass, jstring id, jint market) {
    javaInvoke::showAppDownload(text(env, id), market);
}

JNIEXPORT jstring JNICALL Java_com_kelto_vexa_BridgeProbe_getFileDir(JNIEnv* env, jclass) {
    return java(env, javaInvoke::getFileDir());
}

JNIEXPORT void JNICALL Java_com_kelto_vexa_BridgeProbe_showFB(JNIEnv*, jclass) { javaInvoke::showFB(); }

JNIEXPORT void JNICALL Java_com_kelto_vexa_BridgeProbe_showAppSharing(JNIEnv* env, jclass, jstring title, jstring package,
                                                                      jint market) {
    javaInvoke::showAppSharing(text(env, title), text(env, package), market);
}

JNIEXPORT void JNICALL Java_com_kelto_vexa_BridgeProbe_executeHTTPRequest(JNIEnv* env, jclass, jstring command,
                                                                          jstring path, jstring body) {
    javaInvoke::executeHTTPRequest(text(env, command), text(env, path), text(env, body));
}

JNIEXPORT void JNICALL Java_com_kelto_vexa_BridgeProbe_showAds(JNIEnv*, jclass, jint on) { javaInvoke::showAds(on); }

JNIEXPORT void JNICALL Java_com_kelto_vexa_BridgeProbe_showAd(JNIEnv*, jclass) { javaInvoke::showAd(); }

// The way the promotion screen calls "showCrossAd": through getStaticMethodInfo.
JNIEXPORT jboolean JNICALL Java_com_kelto_vexa_BridgeProbe_callStaticIntInt(JNIEnv* env, jclass, jstring method, jint a,
                                                                         jint b) {
    const std::string name = text(env, method);
    JavaMethodInfo info;
    // "(II)V" is the JNI signature of a method that takes two ints and returns nothing. If the
    // lookup fails, nothing is called and Java gets false.
    if (!javaInvoke::getStaticMethodInfo(info, name.c_str(), "(II)V")) return JNI_FALSE;
    info.env->CallStaticVoidMethod(info.classID, info.methodID, a, b);
    // With an exception pending, few JNI calls are allowed, so it is cleared before going on. True
    // therefore means that the method was found and called, not that it ended without throwing.
    if (info.env->ExceptionCheck()) info.env->ExceptionClear();
    // The class reference is ours to release once getStaticMethodInfo has succeeded, and it must
    // stay valid until the call above is done.
    info.env->DeleteLocalRef(info.classID);
    return JNI_TRUE;
}

// QueryConsent from a thread the VM has never seen: getJNIEnv attaches it.
JNIEXPORT jstring JNICALL Java_com_kelto_vexa_BridgeProbe_queryConsentFromNewThread(JNIEnv* env, jclass) {
    std::string answer;
    std::thread worker([&answer] {
        answer = javaInvoke::QueryConsent();
        // Only so that the VM can end: a thread still attached would keep it waiting.
        engine::Jni::vm()->DetachCurrentThread();
    });
    // The worker writes answer and this thread reads it only after the join, so no lock is needed.
    // The conversion to a Java string waits until then because env belongs to the calling thread.
    worker.join();
    return java(env, answer);
}

}  // extern "C"

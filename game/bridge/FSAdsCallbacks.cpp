// The native methods of the Java class "com/kelto/vexa/FSAds": what the app's Java part
// reports back. Each stores into the player record or posts one event; the Java part calls
// them on the engine's main thread, so observers run right here.
#include "game/bridge/FSAdsCallbacks.h"

#include <string>

#include "engine/base/Values.h"
#include "engine/platform/Log.h"
#include "engine/platform/NotificationHub.h"
#include "game/bridge/EventNames.h"
#include "game/bridge/HttpEnvelope.h"
#include "game/bridge/JniText.h"
#include "game/shell/DebugLog.h"
#include "game/shell/gameData.h"

namespace {

// Texts from Java reach observers whole: a cut reply would no longer parse.
void post(const char* event, const std::string& payload) {
    engine::NotificationHub::instance().post(event, engine::Text::create(payload));
}

// A null Java string reads as "" here, and the event is still posted with that empty text.
void postText(const char* event, JNIEnv* env, jstring text) { post(event, jniText::fromJava(env, text)); }

// A jboolean is a whole byte, so the test is against JNI_FALSE and any non-zero value gives "1".
const char* flag(jboolean value) { return value != JNI_FALSE ? "1" : "0"; }

}  // namespace

extern "C" {

// Copies both Java strings to native text first, then wraps them. HttpEnvelope::make takes the
// body before the tag, the reverse of this method's parameters; both are strings, so a swap would
// compile and mislabel the reply.
JNIEXPORT void JNICALL Java_com_kelto_vexa_FSAds_ApiHTTPResponse(JNIEnv* env, jclass, jstring command, jstring body) {
    const std::string tag = jniText::fromJava(env, command);
    const std::string reply = jniText::fromJava(env, body);
    engine::logf(engine::LogPriority::Debug, kDebugLogTag, "CPP call success: %s", reply.c_str());
    // An empty body, which is also what a null jstring turns into, ends here without an event.
    if (reply.empty()) return;
    const std::string envelope = HttpEnvelope::make(reply, tag);
    engine::logf(engine::LogPriority::Debug, kDebugLogTag, "httpresponse: %s", envelope.c_str());
    post(events::httpresponse, envelope);
}

JNIEXPORT void JNICALL Java_com_kelto_vexa_FSAds_ApiLoginResult(JNIEnv* env, jclass, jstring userId, jstring credential,
                                                                jstring playerId, jboolean success) {
    // A failed login leaves the player record as it was; the ids passed along with it are not
    // read.
    if (success == JNI_FALSE) {
        post(events::userloggedin, "0");
        return;
    }
    // The record is filled and saved before the event goes out, because observers run inside
    // post() and may read the new ids at once.
    gameData* record = gameData::getData();
    record->uid = jniText::fromJava(env, userId);
    record->pwd = jniText::fromJava(env, credential);
    record->pid = jniText::fromJava(env, playerId);
    record->save();
    post(events::userloggedin, "1");
}

JNIEXPORT void JNICALL Java_com_kelto_vexa_FSAds_ApiInAppAdResponse(JNIEnv* env, jclass, jstring text) {
    postText(events::assigninappads, env, text);
}

JNIEXPORT void JNICALL Java_com_kelto_vexa_FSAds_ApiInAppResponse(JNIEnv* env, jclass, jstring text) {
    postText(events::assigninapp, env, text);
}

JNIEXPORT void JNICALL Java_com_kelto_vexa_FSAds_ApiProductInfo(JNIEnv* env, jclass, jstring text) {
    postText(events::showbuyscreen, env, text);
}

JNIEXPORT void JNICALL Java_com_kelto_vexa_FSAds_ApiRankUpdate(JNIEnv* env, jclass, jstring text) {
    postText(events::rankupdate, env, text);
}

JNIEXPORT void JNICALL Java_com_kelto_vexa_FSAds_ApiNetworkConnect(JNIEnv*, jclass, jboolean connected) {
    post(events::networkconnection, flag(connected));
}

// The text argument is ignored. The record is saved before the event, so whatever the observers
// start or change comes after a stored state.
JNIEXPORT void JNICALL Java_com_kelto_vexa_FSAds_ApiStartChallenge(JNIEnv*, jclass, jstring) {
    gameData::getData()->save();
    engine::NotificationHub::instance().post(events::challengestart);
}

// The new string is a local reference that passes to the Java caller on return, so it must not be
// deleted here.
JNIEXPORT jstring JNICALL Java_com_kelto_vexa_FSAds_ApiOnBackup(JNIEnv* env, jclass) { return env->NewStringUTF(""); }

// These bodies are empty but must stay exported: Java binds a native method by name at its first
// call, and a missing symbol throws UnsatisfiedLinkError. The short JNI name carries no parameter
// types, so it matches whatever parameters Java declares.
JNIEXPORT void JNICALL Java_com_kelto_vexa_FSAds_ApiScoreRestore(JNIEnv*, jclass) {}
JNIEXPORT void JNICALL Java_com_kelto_vexa_FSAds_ApiScoreUpdate(JNIEnv*, jclass) {}
JNIEXPORT void JNICALL Java_com_kelto_vexa_FSAds_ApiCoinUpdate(JNIEnv*, jclass) {}
JNIEXPORT void JNICALL Java_com_kelto_vexa_FSAds_ApiMiniGameDisabled(JNIEnv*, jclass) {}

}  // extern "C"

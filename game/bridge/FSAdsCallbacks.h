// The native methods that the Java class "com/kelto/vexa/FSAds" declares, exported from the
// library under their JNI names. The Java part calls them on the engine's main thread.
// Depends on jni.h.
#pragma once

#include <jni.h>

extern "C" {

JNIEXPORT void JNICALL Java_com_kelto_vexa_FSAds_ApiHTTPResponse(JNIEnv* env, jclass, jstring command, jstring body);
JNIEXPORT void JNICALL Java_com_kelto_vexa_FSAds_ApiLoginResult(JNIEnv* env, jclass, jstring userId, jstring credential,
                                                                jstring playerId, jboolean success);
JNIEXPORT void JNICALL Java_com_kelto_vexa_FSAds_ApiInAppAdResponse(JNIEnv* env, jclass, jstring text);
JNIEXPORT void JNICALL Java_com_kelto_vexa_FSAds_ApiInAppResponse(JNIEnv* env, jclass, jstring text);
JNIEXPORT void JNICALL Java_com_kelto_vexa_FSAds_ApiProductInfo(JNIEnv* env, jclass, jstring text);
JNIEXPORT void JNICALL Java_com_kelto_vexa_FSAds_ApiRankUpdate(JNIEnv* env, jclass, jstring text);
JNIEXPORT void JNICALL Java_com_kelto_vexa_FSAds_ApiNetworkConnect(JNIEnv* env, jclass, jboolean connected);
JNIEXPORT void JNICALL Java_com_kelto_vexa_FSAds_ApiStartChallenge(JNIEnv* env, jclass, jstring text);
JNIEXPORT jstring JNICALL Java_com_kelto_vexa_FSAds_ApiOnBackup(JNIEnv* env, jclass);
// The Java part declares these with parameters of its own; none of them is read.
JNIEXPORT void JNICALL Java_com_kelto_vexa_FSAds_ApiScoreRestore(JNIEnv* env, jclass);
JNIEXPORT void JNICALL Java_com_kelto_vexa_FSAds_ApiScoreUpdate(JNIEnv* env, jclass);
JNIEXPORT void JNICALL Java_com_kelto_vexa_FSAds_ApiCoinUpdate(JNIEnv* env, jclass);
JNIEXPORT void JNICALL Java_com_kelto_vexa_FSAds_ApiMiniGameDisabled(JNIEnv* env, jclass);

}  // extern "C"

package com.kelto.vexa;

import java.util.ArrayList;
import java.util.List;

// The Java part as the test sees it: every static method the native side may call records
// its name, signature and arguments; the native callbacks are declared as the app declares them.
public final class FSAds {
    static final List<String> calls = new ArrayList<>();
    static String consent = "1";
    static boolean throwFromShowFB = false;

    private static void record(String call) { calls.add(call); }

    static String take() {
        String all = String.join("\n", calls);
        calls.clear();
        return all;
    }

    public static String QueryConsent() { record("QueryConsent ()Ljava/lang/String;"); return consent; }
    public static String Decrypt(String text, String key1, String key2) {
        record("Decrypt " + text + "|" + key1 + "|" + key2);
        return text.startsWith("enc:") ? text.substring(4) : "";
    }
    public static String Encrypt(String text, String key1, String key2) {
        record("Encrypt " + text + "|" + key1 + "|" + key2);
        return "enc:" + text;
    }
    public static void showAppDownload(String id, int market) { record("showAppDownload " + id + "|" + market); }
    public static String getFileDir() { record("getFileDir"); return "/data/files/"; }
    public static void showFB() {
        record("showFB");
        if (throwFromShowFB) throw new IllegalStateException("no social page");
    }
    public static void showAppSharing(String title, String pkg, int market) {
        record("showAppSharing " + title + "|" + pkg + "|" + market);
    }
    public static void ExecuteRequest(String path, String body, String command) {
        record("ExecuteRequest " + path + "|" + body + "|" + command);
    }
    public static void showAds(int on) { record("showAds(I)V " + on); }
    public static void showAds() { record("showAds()V"); }
    public static void showCrossAd(int a, int b) { record("showCrossAd " + a + "|" + b); }

    public static native void ApiHTTPResponse(String command, String body);
    public static native void ApiLoginResult(String uid, String credential, String pid, boolean success);
    public static native void ApiInAppAdResponse(String text);
    public static native void ApiInAppResponse(String text);
    public static native void ApiProductInfo(String text);
    public static native void ApiRankUpdate(String text);
    public static native void ApiNetworkConnect(boolean connected);
    public static native void ApiStartChallenge(String text);
    public static native String ApiOnBackup();
    public static native void ApiScoreRestore(String data);
    public static native void ApiScoreUpdate(int score);
    public static native void ApiCoinUpdate(int coins, String text);
    public static native void ApiMiniGameDisabled(boolean disabled);
}

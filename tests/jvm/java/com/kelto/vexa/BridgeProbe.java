package com.kelto.vexa;

// Native methods of the test's probe library: each runs one bridge operation of
// libzorbolt.so, or reports what the native side did.
final class BridgeProbe {
    static native void setup(String dataDir);
    static native void finish();
    static native String takeEvents();
    static native String takeJournal();
    static native String record(String field);

    static native String queryConsent();
    static native String decrypt(String text, String key1, String key2);
    static native String encrypt(String text, String key1, String key2);
    static native void showAppDownload(String id, int market);
    static native String getFileDir();
    static native void showFB();
    static native void showAppSharing(String title, String pkg, int market);
    static native void executeHTTPRequest(String command, String path, String body);
    static native void showAds(int on);
    static native void showAd();
    static native boolean callStaticIntInt(String method, int a, int b);
    static native String queryConsentFromNewThread();
}

package com.kelto.vexa;

import java.nio.file.Files;
import java.nio.file.Path;

// Drives every bridge operation and every native callback of libzorbolt.so in a real JVM and
// checks what the Java side received and what the native side posted, stored and logged.
// Arguments: the path of libzorbolt.so, the path of the probe library.
public final class BridgeJvmTest {
    private static int failures = 0;

    private static void expect(String what, Object actual, Object expected) {
        if (!expected.equals(actual)) {
            failures++;
            System.out.println("FAILED " + what + "\n  expected: " + expected + "\n  actual:   " + actual);
        }
    }

    private static void expectTrue(String what, boolean condition) { expect(what, condition, true); }

    public static void main(String[] args) throws Exception {
        System.load(args[0]);
        System.load(args[1]);
        Path dataDir = Files.createTempDirectory("zorbolt-jvm");
        BridgeProbe.setup(dataDir.toString());
        operations();
        callbacks();
        BridgeProbe.finish();
        for (Path file : Files.list(dataDir).toList()) Files.delete(file);
        Files.delete(dataDir);
        System.out.println(failures == 0 ? "jvm bridge test: all passed" : "jvm bridge test: " + failures + " failed");
        System.exit(failures == 0 ? 0 : 1);
    }

    private static void operations() {
        expect("QueryConsent result", BridgeProbe.queryConsent(), "1");
        expect("QueryConsent call", FSAds.take(), "QueryConsent ()Ljava/lang/String;");
        FSAds.consent = "Zürich \uD83C\uDFAE \u0000end";
        expect("QueryConsent keeps every character", BridgeProbe.queryConsent(), FSAds.consent);
        FSAds.consent = "0";
        expect("QueryConsent from an unattached thread", BridgeProbe.queryConsentFromNewThread(), "0");
        FSAds.take();

        expect("Encrypt result", BridgeProbe.encrypt("pässwörd", "MOD", "DEL"), "enc:pässwörd");
        expect("Encrypt call", FSAds.take(), "Encrypt pässwörd|MOD|DEL");
        expect("Decrypt result", BridgeProbe.decrypt("enc:mail@x", "MOD", "DEL"), "mail@x");
        expect("Decrypt call", FSAds.take(), "Decrypt enc:mail@x|MOD|DEL");

        BridgeProbe.showAppDownload("com.kelto.other", 1);
        expect("showAppDownload", FSAds.take(), "showAppDownload com.kelto.other|1");
        expect("getFileDir result", BridgeProbe.getFileDir(), "/data/files/");
        expect("getFileDir call", FSAds.take(), "getFileDir");
        BridgeProbe.showAppSharing("Zorbolt", "com.kelto.zorbo", 1);
        expect("showAppSharing", FSAds.take(), "showAppSharing Zorbolt|com.kelto.zorbo|1");
        BridgeProbe.showAds(1);
        BridgeProbe.showAds(0);
        BridgeProbe.showAd();
        expect("showAds both forms", FSAds.take(), "showAds(I)V 1\nshowAds(I)V 0\nshowAds()V");

        BridgeProbe.takeJournal();
        BridgeProbe.executeHTTPRequest("login", "/users.svc/Rest/valid1", "{\"uid\":\"a\\n\",\n\"pass\":\"b c\"}\n");
        expect("ExecuteRequest takes path, body without line feeds, command", FSAds.take(),
               "ExecuteRequest /users.svc/Rest/valid1|{\"uid\":\"a\\n\",\"pass\":\"b c\"}|login");
        expectTrue("executeHTTPRequest logged", BridgeProbe.takeJournal().contains("executeHTTPRequest"));

        // A Java exception is cleared on the native side; the next call works as usual.
        FSAds.throwFromShowFB = true;
        BridgeProbe.showFB();
        FSAds.throwFromShowFB = false;
        BridgeProbe.showFB();
        expect("showFB after an exception", FSAds.take(), "showFB\nshowFB");
        expectTrue("the exception is logged", BridgeProbe.takeJournal().contains("Java exception in showFB"));

        expectTrue("showCrossAd through getStaticMethodInfo", BridgeProbe.callStaticIntInt("showCrossAd", 2, 3));
        expect("showCrossAd call", FSAds.take(), "showCrossAd 2|3");
        expectTrue("a missing method is refused", !BridgeProbe.callStaticIntInt("noSuchMethod", 2, 3));
        String journal = BridgeProbe.takeJournal();
        expectTrue("a missing method is logged: " + journal,
                   journal.contains("Failed to find static method id of noSuchMethod") && journal.contains("JavaInvoke"));
        expect("nothing called for a missing method", FSAds.take(), "");
    }

    private static void callbacks() {
        BridgeProbe.takeEvents();
        BridgeProbe.takeJournal();
        FSAds.ApiHTTPResponse("login", "{\"status\":\"success\",\"valid\":\"yes\"}");
        expect("ApiHTTPResponse posts the envelope", BridgeProbe.takeEvents(),
               "httpresponse {\"data\":\"{\\\"status\\\":\\\"success\\\",\\\"valid\\\":\\\"yes\\\"}\",\"command\":\"login\"}\n");
        String journal = BridgeProbe.takeJournal();
        expectTrue("ApiHTTPResponse logs the body and the envelope",
                   journal.contains("CPP call success: ") && journal.contains("httpresponse: "));
        FSAds.ApiHTTPResponse("login", "");
        expect("an empty reply posts nothing", BridgeProbe.takeEvents(), "");

        FSAds.ApiLoginResult("runner", "credential-text", "42", true);
        expect("login result posts 1", BridgeProbe.takeEvents(), "userloggedin 1\n");
        expect("uid stored", BridgeProbe.record("uid"), "runner");
        expect("pwd stored", BridgeProbe.record("pwd"), "credential-text");
        expect("pid stored", BridgeProbe.record("pid"), "42");
        expectTrue("pwd sealed in the store", BridgeProbe.record("stored pwd").startsWith("zpwd1:"));
        FSAds.ApiLoginResult("other", "x", "7", false);
        expect("failed login posts 0", BridgeProbe.takeEvents(), "userloggedin 0\n");
        expect("failed login stores nothing", BridgeProbe.record("uid") + BridgeProbe.record("pid"), "runner42");

        FSAds.ApiInAppAdResponse("a");
        FSAds.ApiInAppResponse("b");
        FSAds.ApiProductInfo("c");
        FSAds.ApiRankUpdate("");
        FSAds.ApiNetworkConnect(true);
        FSAds.ApiNetworkConnect(false);
        FSAds.ApiStartChallenge("ignored");
        expect("text, flag and challenge events", BridgeProbe.takeEvents(),
               "assigninappads a\nassigninapp b\nshowbuyscreen c\nrankupdate \nnetworkconnection 1\n"
               + "networkconnection 0\nchallengestart <none>\n");

        expect("ApiOnBackup answers the empty text", FSAds.ApiOnBackup(), "");
        FSAds.ApiScoreRestore("x");
        FSAds.ApiScoreUpdate(1);
        FSAds.ApiCoinUpdate(2, "y");
        FSAds.ApiMiniGameDisabled(true);
        expect("the silent callbacks post nothing", BridgeProbe.takeEvents(), "");
    }
}

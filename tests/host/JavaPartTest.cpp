// The Java-part stand-in: record mode's answers and journal lines, mode none, and the Java part
// calling native callbacks found with dlsym, with arguments converted by signature.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "engine/platform/Jni.h"
#include "engine/platform/Journal.h"
#include "host/jni/JavaPart.h"

namespace {

// What the test-only callbacks below saw, read through JNI as the library would.
struct Probe {
    int calls = 0;
    std::string text;
    jint number = 0;
    jboolean flag = JNI_FALSE;
    jdouble real = 0;
    bool classMatches = false;
    std::size_t liveDuringCall = 0;
} probe;

host::JavaPart* current = nullptr;

std::string readString(JNIEnv* env, jstring s) {
    const char* chars = env->GetStringUTFChars(s, nullptr);
    std::string text(chars);
    env->ReleaseStringUTFChars(s, chars);
    return text;
}

}  // namespace

extern "C" JNIEXPORT void Java_com_kelto_vexa_FSAds_ZorboltProbe(JNIEnv* env, jclass cls, jstring text, jint number,
                                                                  jboolean flag, jdouble real) {
    ++probe.calls;
    probe.text = text ? readString(env, text) : "<null>";
    probe.number = number;
    probe.flag = flag;
    probe.real = real;
    jclass found = env->FindClass("com/kelto/vexa/FSAds");
    probe.classMatches = env->IsSameObject(found, cls);
    env->DeleteLocalRef(found);
    probe.liveDuringCall = current->liveLocalRefs();
}

// Leaves its result and a stray reference for the Java side to clean up, as a JVM would.
extern "C" JNIEXPORT jstring Java_com_kelto_vexa_FSAds_ZorboltEcho(JNIEnv* env, jclass, jstring text) {
    env->NewStringUTF("stray");
    return env->NewStringUTF(("echo:" + readString(env, text)).c_str());
}

namespace host {
namespace {

class JavaPartTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Journal::instance().clear();
        engine::Journal::instance().setEnabled(true);
        engine::Journal::instance().setClock([] { return std::pair<double, long long>{0.5, 30}; });
        probe = {};
        current = &part;
        part.declareNative<void(jstring, jint, jboolean, jdouble)>("ZorboltProbe");
        part.declareNative<jstring(jstring)>("ZorboltEcho");
    }
    void TearDown() override {
        engine::Journal::instance().setEnabled(false);
        engine::Journal::instance().setClock(nullptr);
        engine::Journal::instance().clear();
        current = nullptr;
    }

    // A String method called the way the bridge calls it, every reference deleted afterwards.
    std::string callText(const char* name, const char* signature, std::initializer_list<const char*> texts) {
        JNIEnv* env = nullptr;
        EXPECT_EQ(engine::Jni::vm()->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_4), JNI_OK);
        jclass cls = env->FindClass("com/kelto/vexa/FSAds");
        jmethodID id = env->GetStaticMethodID(cls, name, signature);
        std::vector<jvalue> args;
        for (const char* text : texts) args.push_back(jvalue{.l = env->NewStringUTF(text)});
        auto result = static_cast<jstring>(env->CallStaticObjectMethodA(cls, id, args.data()));
        std::string text = readString(env, result);
        env->DeleteLocalRef(result);
        for (const jvalue& arg : args) env->DeleteLocalRef(arg.l);
        env->DeleteLocalRef(cls);
        return text;
    }

    static const std::vector<std::string>& journal() { return engine::Journal::instance().lines(); }

    JavaPart part;
};

constexpr const char* kCipher = "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;";

TEST_F(JavaPartTest, RecordModeGivesItsFixedAnswers) {
    part.installRecord({.consent = "0", .dataDir = "/data/zorbolt"});
    ASSERT_EQ(engine::Jni::vm(), part.vm().javaVM());
    const struct {
        const char* name;
        const char* signature;
        std::initializer_list<const char*> args;
        std::string answer;
    } cases[] = {
        {"QueryConsent", "()Ljava/lang/String;", {}, "0"},
        {"getFileDir", "()Ljava/lang/String;", {}, "/data/zorbolt/files/"},
        {"Encrypt", kCipher, {"pass word", "k1", "k2"}, "enc:pass word"},
        {"Decrypt", kCipher, {"enc:pass word", "k1", "k2"}, "pass word"},
        {"Decrypt", kCipher, {"not made by Encrypt", "k1", "k2"}, ""},
        {"Decrypt", kCipher, {"enc:", "k1", "k2"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(callText(c.name, c.signature, c.args), c.answer);
    }
    EXPECT_EQ(part.liveLocalRefs(), 0u);
    EXPECT_EQ(filesDirOf("/data/zorbolt/"), "/data/zorbolt/files/");
    JavaPart defaults;
    defaults.installRecord({});
    EXPECT_EQ(callText("QueryConsent", "()Ljava/lang/String;", {}), "1");
}

TEST_F(JavaPartTest, RecordModeDefinesEveryBridgeMethod) {
    part.installRecord({});
    JNIEnv* env = part.vm().env();
    jclass cls = env->FindClass("com/kelto/vexa/FSAds");
    for (const BridgeMethod& method : bridgeMethods()) {
        SCOPED_TRACE(std::string(method.name) + std::string(method.signature));
        EXPECT_NE(env->GetStaticMethodID(cls, std::string(method.name).c_str(), std::string(method.signature).c_str()),
                  nullptr);
    }
    EXPECT_FALSE(env->ExceptionCheck());
    env->DeleteLocalRef(cls);
}

TEST_F(JavaPartTest, CipherCallsAreJournaledWithTheKeysHidden) {
    part.installRecord({});
    callText("Encrypt", kCipher, {"a\"b", "REAL-KEY-1", "REAL-KEY-2"});
    callText("Decrypt", kCipher, {"enc:x", "REAL-KEY-1", "REAL-KEY-2"});
    const std::string head = R"({"t":0.5,"frame":30,"kind":"java",)";
    const std::vector<std::string> expected = {
        head + R"("method":"Encrypt","sig":")" + kCipher + R"(","args":["a\"b","<key>","<key>"],"result":"enc:a\"b"})",
        head + R"("method":"Decrypt","sig":")" + kCipher + R"(","args":["enc:x","<key>","<key>"],"result":"x"})",
    };
    EXPECT_EQ(journal(), expected);
}

TEST_F(JavaPartTest, StaticCallJournalLinesHaveTheDesignedForm) {
    part.installRecord({});
    JNIEnv* env = part.vm().env();
    jclass cls = env->FindClass("com/kelto/vexa/FSAds");
    env->CallStaticVoidMethod(cls, env->GetStaticMethodID(cls, "showAds", "(I)V"), 1);
    jstring name = env->NewStringUTF("Zorbolt");
    env->CallStaticVoidMethod(cls, env->GetStaticMethodID(cls, "showAppSharing", "(Ljava/lang/String;Ljava/lang/String;I)V"),
                              name, nullptr, 2);
    env->CallStaticVoidMethod(cls, env->GetStaticMethodID(cls, "showCrossAd", "(II)V"), 3, -4);
    env->DeleteLocalRef(name);
    env->DeleteLocalRef(cls);
    const std::vector<std::string> expected = {
        R"({"t":0.5,"frame":30,"kind":"java","method":"showAds","sig":"(I)V","args":[1],"result":null})",
        R"({"t":0.5,"frame":30,"kind":"java","method":"showAppSharing","sig":"(Ljava/lang/String;Ljava/lang/String;I)V","args":["Zorbolt",null,2],"result":null})",
        R"({"t":0.5,"frame":30,"kind":"java","method":"showCrossAd","sig":"(II)V","args":[3,-4],"result":null})",
    };
    EXPECT_EQ(journal(), expected);
}

TEST_F(JavaPartTest, ModeNoneLeavesTheProcessWithoutAJavaVm) {
    part.installRecord({});
    part.installNone();
    EXPECT_EQ(engine::Jni::vm(), nullptr);
    std::string error;
    EXPECT_FALSE(part.callNative("ZorboltProbe", R"(["x",1,true,0])", error));
    EXPECT_NE(error.find("no Java part"), std::string::npos) << error;
    EXPECT_EQ(probe.calls, 0);
    {
        JavaPart scoped;
        scoped.install();
        EXPECT_EQ(engine::Jni::vm(), scoped.vm().javaVM());
    }
    EXPECT_EQ(engine::Jni::vm(), nullptr);  // taken back when it goes
}

TEST_F(JavaPartTest, CallNativeFindsTheExportedCallbackAndConvertsItsArguments) {
    part.installRecord({});
    std::string error;
    ASSERT_TRUE(part.callNative("ZorboltProbe", R"(["h\u00e9llo", 42, true, 2.5])", error)) << error;
    EXPECT_EQ(probe.calls, 1);
    EXPECT_EQ(probe.text, "h\xc3\xa9llo");
    EXPECT_EQ(probe.number, 42);
    EXPECT_EQ(probe.flag, JNI_TRUE);
    EXPECT_EQ(probe.real, 2.5);
    EXPECT_TRUE(probe.classMatches);
    EXPECT_EQ(probe.liveDuringCall, 2u);  // the class and the one string
    EXPECT_EQ(part.liveLocalRefs(), 0u);
    ASSERT_EQ(journal().size(), 1u);
    EXPECT_EQ(journal()[0],
              "{\"t\":0.5,\"frame\":30,\"kind\":\"native\",\"method\":\"ZorboltProbe\",\"args\":[\"h\xc3\xa9llo\",42,true,2.5]}");

    ASSERT_TRUE(part.callNative("ZorboltProbe", R"([null, -2147483648, false, 7])", error)) << error;
    EXPECT_EQ(probe.text, "<null>");
    EXPECT_EQ(probe.number, -2147483648);
    EXPECT_EQ(probe.real, 7.0);
}

TEST_F(JavaPartTest, CallNativeHandsBackTheResultAndDropsWhatTheCallbackLeft) {
    part.install();
    std::string error;
    JavaValue result;
    const JavaValue args[] = {std::string("ping")};
    ASSERT_TRUE(part.callNative("ZorboltEcho", args, error, &result)) << error;
    EXPECT_EQ(result, JavaValue(std::string("echo:ping")));
    EXPECT_EQ(part.liveLocalRefs(), 0u);
    EXPECT_EQ(journal().size(), 1u);  // the call, and no warning about the references it made
}

TEST_F(JavaPartTest, CallNativeRefusesWhatItCannotCallWithAReason) {
    part.installRecord({});
    part.declareNative<void()>("ZorboltNotThere");
    const struct {
        const char* name;
        std::string_view args;
        const char* reason;
    } cases[] = {
        {"NoSuchCallback", "[]", "no native callback is called NoSuchCallback"},
        {"ZorboltNotThere", "[]", "Java_com_kelto_vexa_FSAds_ZorboltNotThere is not exported"},
        {"ZorboltProbe", R"(["x", 1, true])", "takes 4 arguments, not 3"},
        {"ZorboltProbe", R"([1, 1, true, 0])", "argument 1 of ZorboltProbe is a long where java.lang.String is due"},
        {"ZorboltProbe", R"(["x", 1.5, true, 0])", "argument 2 of ZorboltProbe is a double where int is due"},
        {"ZorboltProbe", R"(["x", 4294967296, true, 0])", "argument 2 of ZorboltProbe is a long where int is due"},
        {"ZorboltProbe", R"(["x", 1, 1, 0])", "argument 3 of ZorboltProbe is a long where boolean is due"},
        {"ZorboltProbe", R"(["x", 1, true, "0"])", "argument 4 of ZorboltProbe is a string where double is due"},
        {"ZorboltProbe", R"(["x", 1, true, {}])", "not all strings, numbers, booleans or nulls (element 4)"},
        {"ZorboltProbe", R"({"a": 1})", "not a JSON array"},
        {"ZorboltProbe", R"(["x", 1,)", "not JSON"},
        {"ZorboltProbe", R"(["x"] trailing)", "not JSON"},
        {"ZorboltProbe", std::string_view("[\"x\"]\0[]", 8), "not JSON: more after the document"},
    };
    const std::string deep(200000, '[');
    std::string error;
    EXPECT_FALSE(part.callNative("ZorboltProbe", deep, error));
    EXPECT_NE(error.find("not JSON: nested deeper than"), std::string::npos) << error.substr(0, 200);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        std::string error;
        EXPECT_FALSE(part.callNative(c.name, c.args, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    EXPECT_EQ(probe.calls, 0);
    EXPECT_TRUE(journal().empty());
    EXPECT_EQ(part.liveLocalRefs(), 0u);
}

}  // namespace
}  // namespace host

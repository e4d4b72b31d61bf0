// The bridge's calls into the Java part through the host's Java VM facade: method, signature
// and argument order of every operation, defaults and log lines on every failure, and no
// local reference left behind.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "engine/base/Values.h"
#include "engine/platform/Journal.h"
#include "protocol/Endpoints.h"
#include "game/bridge/javaInvoke.h"
#include "game/shell/GameConfig.h"
#include "host/jni/JavaPart.h"

namespace {

// One call as the Java side saw it, its arguments as a JSON array. The tests define Java methods
// in a JavaPart whose handlers record such calls and give back a set answer, then run the bridge
// and compare the native result, the recorded calls and the journal's log lines. The table of
// operations drives the parameterised tests, so every operation goes through the same success and
// failure cases. The framing tests at the end need no Java VM: they check only the text of the
// request that the bridge builds.
struct Call {
    std::string method, signature, args;
};

struct LogLine {
    int prio;
    std::string tag, text;
};

// Journal lines are JSON. Those that do not parse to an object, or are of another kind, are passed
// over. Operator [] expects the member to be there, so each object needs a "kind", and each log
// entry its prio, tag and text.
std::vector<LogLine> logLines() {
    std::vector<LogLine> lines;
    for (const std::string& line : engine::Journal::instance().lines()) {
        rapidjson::Document entry;
        entry.Parse(line.c_str());
        if (entry.IsObject() && entry["kind"] == "log")
            lines.push_back({entry["prio"].GetInt(), entry["tag"].GetString(), entry["text"].GetString()});
    }
    return lines;
}

// One operation of the bridge, run the way its callers run it.
struct Operation {
    // Ends up in the test's name, so it must be unique and made of letters, digits or underscores.
    // It differs from javaName where the native name does: showAd calls the Java method showAds.
    const char* label;
    const char* javaName;
    // Part of the key: showAds exists as (I)V and as ()V, and only the signature tells the two
    // apart.
    const char* signature;
    std::function<std::string()> run;  // the native result, "" for void
    host::JavaValue answer;            // what the Java method gives back
    std::string expectedArgs;          // JSON of the arguments Java receives, in order
    std::string expectedResult;
};

// A static inside the function is built at the first call, which comes while the suites are being
// registered. Other tests pick rows by number (0 QueryConsent, 2 Encrypt, 7 executeHTTPRequest),
// so new rows belong at the end.
const std::vector<Operation>& operations() {
    static const std::vector<Operation> table = {
        {"QueryConsent", "QueryConsent", "()Ljava/lang/String;", [] { return javaInvoke::QueryConsent(); },
         std::string("0"), "[]", "0"},
        {"Decrypt", "Decrypt", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;",
         [] { return javaInvoke::Decrypt("c1pher", "K1", "K2"); }, std::string("plain"), R"(["c1pher","K1","K2"])", "plain"},
        {"Encrypt", "Encrypt", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;",
         [] { return javaInvoke::Encrypt("pläin", "K1", "K2"); }, std::string("c1pher"), R"(["pläin","K1","K2"])", "c1pher"},
        {"showAppDownload", "showAppDownload", "(Ljava/lang/String;I)V",
         [] { javaInvoke::showAppDownload("com.kelto.other", 1); return std::string(); }, std::monostate{},
         R"(["com.kelto.other",1])", ""},
        {"getFileDir", "getFileDir", "()Ljava/lang/String;", [] { return javaInvoke::getFileDir(); },
         std::string("/data/files/"), "[]", "/data/files/"},
        {"showFB", "showFB", "()V", [] { javaInvoke::showFB(); return std::string(); }, std::monostate{}, "[]", ""},
        {"showAppSharing", "showAppSharing", "(Ljava/lang/String;Ljava/lang/String;I)V",
         [] { javaInvoke::showAppSharing("Zorbolt", "com.kelto.zorbo", 1); return std::string(); }, std::monostate{},
         R"(["Zorbolt","com.kelto.zorbo",1])", ""},
        {"executeHTTPRequest", "ExecuteRequest", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V",
         [] {
             // The native order is command, path, body; Java gets path, body, command. The raw
             // line feeds after the comma and after the closing brace are dropped. The escaped \n
             // in uid and the raw carriage return in pass lie inside values and stay.
             javaInvoke::executeHTTPRequest("login", "/users.svc/Rest/valid1", "{\"uid\":\"a b\\n\",\n\"pass\":\"\r\"}\n");
             return std::string();
         },
         std::monostate{}, R"(["/users.svc/Rest/valid1","{\"uid\":\"a b\\n\",\"pass\":\"\r\"}","login"])", ""},
        {"showAds", "showAds", "(I)V", [] { javaInvoke::showAds(0); return std::string(); }, std::monostate{}, "[0]", ""},
        {"showAd", "showAds", "()V", [] { javaInvoke::showAd(); return std::string(); }, std::monostate{}, "[]", ""},
    };
    return table;
}

// The journal is cleared and switched on before the Java part is installed, so a test reads only
// its own log lines.
class JavaInvokeTest : public ::testing::TestWithParam<Operation> {
protected:
    void SetUp() override {
        engine::Journal::instance().clear();
        engine::Journal::instance().setEnabled(true);
        part_.install();
    }
    // Runs after every test, failure cases included: a local reference, a string buffer or a
    // pending exception left by any path of the bridge fails that test. The journal and the
    // autorelease pool are emptied for the next one.
    void TearDown() override {
        EXPECT_EQ(part_.liveLocalRefs(), 0u);
        EXPECT_EQ(part_.vm().liveStringBuffers(), 0u);
        EXPECT_EQ(part_.vm().pendingException(), "");
        engine::Journal::instance().setEnabled(false);
        engine::Journal::instance().clear();
        engine::AutoreleasePool::instance().drain();
    }

    // The handler keeps its own copy of op, so it does not depend on the caller's reference. A
    // failed ASSERT_TRUE ends only this helper; the test itself goes on.
    void defineRecording(const Operation& op) {
        ASSERT_TRUE(part_.define(op.javaName, op.signature, [this, op](std::span<const host::JavaValue> args) {
            calls_.push_back({op.javaName, op.signature, host::toJson(args)});
            return op.answer;
        }));
    }

    // The first line with this text decides: if its priority or tag is wrong, a later correct one
    // does not count.
    bool logged(const std::string& text) const {
        for (const LogLine& line : logLines()) {
            if (line.text == text) return line.prio == 3 && line.tag == "JavaInvoke";
        }
        return false;
    }

    host::JavaPart part_;
    std::vector<Call> calls_;
};

TEST_P(JavaInvokeTest, CallsItsMethodWithTheArgumentsInJavaOrder) {
    const Operation& op = GetParam();
    defineRecording(op);
    EXPECT_EQ(op.run(), op.expectedResult);
    // Exactly one call, so an operation that reached Java twice would fail even with the right
    // arguments.
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].args, op.expectedArgs);
}

TEST_P(JavaInvokeTest, WithoutTheClassLogsAndGivesTheDefault) {
    const Operation& op = GetParam();
    // The method is defined all the same, so the unavailable class is the only reason for the call
    // to fail.
    defineRecording(op);
    part_.vm().setClassAvailable(false);
    EXPECT_EQ(op.run(), "");
    EXPECT_TRUE(calls_.empty());
    EXPECT_TRUE(logged("Failed to find class of com/kelto/vexa/FSAds"));
}

TEST_P(JavaInvokeTest, WithoutTheMethodLogsItsJavaNameAndGivesTheDefault) {
    const Operation& op = GetParam();
    // The other methods of the class are there, the one asked for is not.
    for (const Operation& other : operations()) {
        // Leaves out only the exact pair of name and signature. For showAds(I)V the variant ()V
        // stays defined, so a lookup that went by the name alone would be found out here.
        if (std::string(other.javaName) != op.javaName || std::string(other.signature) != op.signature) defineRecording(other);
    }
    EXPECT_EQ(op.run(), "");
    EXPECT_TRUE(calls_.empty());
    EXPECT_TRUE(logged(std::string("Failed to find static method id of ") + op.javaName));
}

TEST_P(JavaInvokeTest, AJavaExceptionIsClearedAndGivesTheDefault) {
    const Operation& op = GetParam();
    ASSERT_TRUE(part_.define(op.javaName, op.signature, [](std::span<const host::JavaValue>) -> host::JavaValue {
        // Thrown in the handler, it reaches the bridge as a Java exception. Besides the default
        // and the log line, TearDown checks that none is left pending, as it would disturb the
        // next JNI call.
        throw std::runtime_error("no service");
    }));
    EXPECT_EQ(op.run(), "");
    EXPECT_TRUE(logged(std::string("Java exception in ") + op.javaName));
}

TEST_P(JavaInvokeTest, WithoutAJavaVmLogsAndGivesTheDefault) {
    // Takes the VM away altogether, so the bridge has to give up before it looks for a class and
    // no method needs defining.
    part_.installNone();
    EXPECT_EQ(GetParam().run(), "");
    EXPECT_TRUE(logged("Failed to get JNIEnv. The Java VM handle is null"));
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, JavaInvokeTest, ::testing::ValuesIn(operations()),
                         [](const auto& info) { return std::string(info.param.label); });

// Shares the fixture but uses TEST_F, so its tests run once and not for every operation. They have
// no parameter and must not call GetParam.
class JavaEnvTest : public JavaInvokeTest {};

TEST_F(JavaEnvTest, AnUnattachedThreadIsAttachedAndStaysSo) {
    defineRecording(operations()[0]);
    part_.vm().setAttached(false);
    EXPECT_EQ(javaInvoke::QueryConsent(), "0");
    // The bridge attaches the thread for the call and does not detach it afterwards.
    EXPECT_TRUE(part_.vm().attached());
}

TEST_F(JavaEnvTest, FailedAttachAndUnsupportedVersionAreLogged) {
    defineRecording(operations()[0]);
    part_.vm().setAttached(false);
    part_.vm().setAttachFails(true);
    EXPECT_EQ(javaInvoke::getJNIEnv(), nullptr);
    EXPECT_TRUE(logged("Failed to get the environment using AttachCurrentThread()"));

    // Cleared so that the count of two lines below covers the version failure alone.
    engine::Journal::instance().clear();
    // Attached again, so that the version is the only obstacle: the VM now offers 1.2 at most and
    // the bridge asks for 1.4.
    part_.vm().setAttached(true);
    part_.vm().setHighestVersion(JNI_VERSION_1_2);
    EXPECT_EQ(javaInvoke::QueryConsent(), "");
    const std::vector<LogLine> lines = logLines();
    // The precise cause comes first and the general failure second. QueryConsent adds no third
    // line of its own.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "JNI interface version 1.4 not supported");
    EXPECT_EQ(lines[1].text, "Failed to get the environment using GetEnv()");
    EXPECT_TRUE(calls_.empty());
}

TEST_F(JavaEnvTest, GetStaticMethodInfoHandsOverTheClassReference) {
    ASSERT_TRUE(part_.define("showCrossAd", "(II)V", [this](std::span<const host::JavaValue> args) {
        calls_.push_back({"showCrossAd", "(II)V", host::toJson(args)});
        return host::JavaValue{};
    }));
    JavaMethodInfo info;
    ASSERT_TRUE(javaInvoke::getStaticMethodInfo(info, "showCrossAd", "(II)V"));
    EXPECT_EQ(info.env, part_.vm().env());
    // On success the caller owns the local reference to the class. Without the DeleteLocalRef
    // below, TearDown would count it as left behind.
    EXPECT_EQ(part_.liveLocalRefs(), 1u);
    info.env->CallStaticVoidMethod(info.classID, info.methodID, 2, 5);
    info.env->DeleteLocalRef(info.classID);
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].args, "[2,5]");

    JavaMethodInfo missing;
    // The name exists but not with this signature. On failure classID stays null and the caller
    // has nothing to release.
    EXPECT_FALSE(javaInvoke::getStaticMethodInfo(missing, "showCrossAd", "(I)V"));
    EXPECT_EQ(missing.classID, nullptr);
}

TEST_F(JavaEnvTest, TheRequestIsSentOnlyWhenItsMethodIsThereAndLogged) {
    defineRecording(operations()[7]);
    javaInvoke::executeHTTPRequest(protocol::endpoints::backup.command, protocol::endpoints::backup.path, "{}");
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].args, R"(["/Score.svc/Rest/backup","{}","backup"])");
    bool loggedSend = false;
    // Checks text and priority only, where logged() would ask for the tag too.
    for (const LogLine& line : logLines()) loggedSend |= line.text == "executeHTTPRequest" && line.prio == 3;
    EXPECT_TRUE(loggedSend);
}

TEST_F(JavaEnvTest, StringsBeyondTheBasicPlaneAndNulsCrossWhole) {
    std::string received;
    // The handler hands its argument back, so one call takes the text through both conversions, to
    // Java and from it.
    ASSERT_TRUE(part_.define("Encrypt", operations()[2].signature, [&received](std::span<const host::JavaValue> args) {
        received = host::textOf(args[0]);
        return args[0];  // echoed back
    }));
    // The length 3 is needed: built from the bare literal, the string would end at the NUL. JNI's
    // modified UTF-8 writes both a NUL and a character above U+FFFF differently from plain UTF-8,
    // so a conversion that mixed the two forms would spoil this text.
    const std::string text = std::string("a\0b", 3) + " \xF0\x9F\x8E\xAE";  // a NUL and U+1F3AE
    EXPECT_EQ(javaInvoke::Encrypt(text, "k", "k"), text);
    // Checked on the Java side as well, since two conversions that err in opposite ways could
    // still give back the right text.
    EXPECT_EQ(received.substr(0, 3), std::string("a\0b", 3));
}

// A request body as the caller passes it, and as it should stand after the header lines.
struct FramingCase {
    std::string body, expectedBody;
};

class RequestFraming : public ::testing::TestWithParam<FramingCase> {};

TEST_P(RequestFraming, HeaderLinesThenTheBodyWithItsLength) {
    configureGame({.serviceHost = "scores.example.org", .serviceCredential = "dXOdmcazLCVlf29zKA=="});
    // The text belongs to the autorelease pool, so it is read before the drain at the end.
    const engine::Text* request = javaInvoke::getHTTPRequestData("/Score.svc/Rest/backup", GetParam().body);
    const std::string& body = GetParam().expectedBody;
    EXPECT_EQ(request->str(), "POST /Score.svc/Rest/backup HTTP/1.1\r\nZentuAuth: Basic dXOdmcazLCVlf29zKA==\r\n"
                              "Content-Type: application/json\r\nHost: scores.example.org\r\nContent-Length: " +
                                  std::to_string(body.size()) + "\r\n\r\n" + body);
    // The settings are shared by the whole program, so they go back to their defaults for the
    // tests that follow.
    configureGame({});
    engine::AutoreleasePool::instance().drain();
}

// The second body has an escaped quote, which must not end the value, or the blank before hi would
// go. In the third the value is an escaped backslash, so the quote after it does end the value and
// the blanks around the comma go. The last one is 150010 bytes long and has to arrive uncut.
INSTANTIATE_TEST_SUITE_P(
    Bodies, RequestFraming,
    ::testing::Values(FramingCase{"{}", "{}"},
                      // Blanks between tokens go; blanks of a value are the player's and stay.
                      FramingCase{"{ \"city\" : \"New York\",\n \"q\":\"say \\\" hi\" }\n",
                                  "{\"city\":\"New York\",\"q\":\"say \\\" hi\"}"},
                      FramingCase{"{\"a\":\"\\\\\" , \"b\": \"x y\"}", "{\"a\":\"\\\\\",\"b\":\"x y\"}"},
                      FramingCase{"{\"pad\":\"" + std::string(150000, 'x') + "\"}",
                                  "{\"pad\":\"" + std::string(150000, 'x') + "\"}"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(RequestFramingSettings, ALineBreakInASettingStartsNoHeaderLine) {
    configureGame({.serviceHost = "host\r\nX-Evil: 1", .serviceCredential = "cred\n"});
    // Copied into a string of its own. Carriage returns and line feeds are taken out of the path,
    // the host and the credential, while the rest of the text stays: "host", a line break and
    // "X-Evil: 1" become the single line "Host: hostX-Evil: 1".
    const std::string request = javaInvoke::getHTTPRequestData("/p\r\n", "{}")->str();
    EXPECT_NE(request.find("Host: hostX-Evil: 1\r\n"), std::string::npos);
    EXPECT_NE(request.find("POST /p HTTP/1.1\r\nZentuAuth: Basic cred\r\n"), std::string::npos);
    configureGame({});
    engine::AutoreleasePool::instance().drain();
}

}  // namespace

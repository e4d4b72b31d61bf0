// The native callbacks the Java part calls: what each stores, posts and logs, called the way
// the Java VM facade calls them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/Values.h"
#include "engine/platform/Journal.h"
#include "engine/platform/NotificationHub.h"
#include "engine/platform/SettingsStore.h"
#include "game/RecordDir.h"
#include "game/bridge/EventNames.h"
#include "game/bridge/FSAdsCallbacks.h"
#include "game/bridge/HttpEnvelope.h"
#include "game/bridge/JniText.h"
#include "game/bridge/ReplyReader.h"
#include "game/shell/PwdSeal.h"
#include "host/jni/JavaPart.h"

namespace {

// Calls the native callbacks directly, with the env and class of a JavaPart, and checks what each
// posts to the notification hub, writes to the settings store and logs to the journal. The fixture
// observes each event in this list and appends its name and text to posted_, which the tests
// compare in order of arrival. Hub, journal and store are shared by the process, so they are set
// up before a test and cleaned after it. An event left out of the list would be posted unseen, and
// a test expecting silence would pass wrongly.
constexpr const char* kEveryEvent[] = {events::httpresponse, events::userloggedin, events::enableDisableControls,
                                       events::enabledisbalelead, events::rankupdate, events::assigninappads,
                                       events::assigninapp, events::showbuyscreen, events::networkconnection,
                                       events::challengestart};

class CallbacksTest : public ::testing::Test {
protected:
    void SetUp() override {
        part_.install();
        engine::Journal::instance().clear();
        engine::Journal::instance().setEnabled(true);
        for (const char* name : kEveryEvent) {
            // The fixture itself is the observer key, so one call in TearDown removes all of
            // these. The lambda keeps a pointer to the fixture and must not outlive it.
            engine::NotificationHub::instance().addObserver(this, name, [this, name](engine::Ref* payload) {
                const auto* text = dynamic_cast<engine::Text*>(payload);
                posted_.push_back(std::string(name) + " " + (text != nullptr ? text->str() : "<none>"));
                // Reads the store while the event is being delivered; a check after the callback
                // returned could not tell whether saving came before posting.
                if (std::string(name) == events::userloggedin) storedUidWhenPosted_ = engine::SettingsStore::instance().getString("uid", "");
            });
        }
        env_ = part_.vm().env();
        // Local references made from here on belong to this frame, so tests may create strings
        // with js() without deleting them.
        part_.vm().pushLocalFrame(16);
        class_ = part_.vm().newClassRef();
    }
    void TearDown() override {
        // The frame goes first, because the count of live references below can only be zero once
        // its strings are released.
        part_.vm().popLocalFrame();
        EXPECT_EQ(part_.liveLocalRefs(), 0u);
        // Popping a frame does not give back character buffers obtained from strings; each needs
        // its own release, which this count checks.
        EXPECT_EQ(part_.vm().liveStringBuffers(), 0u);
        engine::NotificationHub::instance().removeAllObservers(this);
        engine::Journal::instance().setEnabled(false);
        engine::Journal::instance().clear();
        engine::AutoreleasePool::instance().drain();
    }

    jstring js(const std::string& text) { return jniText::toJava(env_, text); }

    // Journal lines are JSON and are searched as raw text, so a quote inside the message has to be
    // given in its escaped form, \".
    bool logged(const std::string& text) const {
        for (const std::string& line : engine::Journal::instance().lines()) {
            if (line.find("\"kind\":\"log\"") != std::string::npos && line.find(text) != std::string::npos) return true;
        }
        return false;
    }

    // Declared before part_, so it is constructed first and destroyed last.
    RecordDir record_;
    host::JavaPart part_;
    JNIEnv* env_ = nullptr;
    jclass class_ = nullptr;
    std::vector<std::string> posted_;
    std::string storedUidWhenPosted_;
};

TEST_F(CallbacksTest, HttpResponsePostsTheEnvelope) {
    Java_com_kelto_vexa_FSAds_ApiHTTPResponse(env_, class_, js("login"), js(R"({"status":"success","valid":"yes"})"));
    ASSERT_EQ(posted_.size(), 1u);
    // "data" is a string that contains JSON, not a nested object, which is why its quotes are
    // escaped. An observer parses twice: the envelope, then the reply inside it.
    EXPECT_EQ(posted_[0], R"(httpresponse {"data":"{\"status\":\"success\",\"valid\":\"yes\"}","command":"login"})");
    EXPECT_TRUE(logged(R"(CPP call success: {\"status\":\"success\",\"valid\":\"yes\"})"));
    EXPECT_TRUE(logged(R"(httpresponse: {\"data\")"));
}

TEST_F(CallbacksTest, AnEmptyReplyPostsNothingAndEmptyObjectReadsAsFailure) {
    Java_com_kelto_vexa_FSAds_ApiHTTPResponse(env_, class_, js("login"), js(""));
    EXPECT_TRUE(posted_.empty());
    EXPECT_TRUE(logged("CPP call success: "));

    Java_com_kelto_vexa_FSAds_ApiHTTPResponse(env_, class_, js("devkey"), js("{}"));
    ASSERT_EQ(posted_.size(), 1u);
    // sizeof counts the terminating zero: 12 letters plus 1 is 13, exactly the event name and the
    // space that the observer put after it.
    const HttpEnvelope reply = HttpEnvelope::read(posted_[0].substr(sizeof("httpresponse")));
    EXPECT_EQ(reply.command, "devkey");
    // "{}" is not empty text, so it is posted, but it holds no status and therefore does not count
    // as success.
    EXPECT_FALSE(ReplyReader(reply.data).succeeded());
}

TEST_F(CallbacksTest, RepliesAreToldApartByTheirTagAndLongOnesArriveWhole) {
    // 200000 characters would show any fixed-size buffer on the way; the data is later compared
    // whole.
    const std::string longBody = R"({"status":"success","list":")" + std::string(200000, 'x') + "\"}";
    Java_com_kelto_vexa_FSAds_ApiHTTPResponse(env_, class_, js("topscores"), js(longBody));
    Java_com_kelto_vexa_FSAds_ApiHTTPResponse(env_, class_, js("backup"), js(R"({"status":"failed"})"));
    ASSERT_EQ(posted_.size(), 2u);
    const HttpEnvelope first = HttpEnvelope::read(posted_[0].substr(sizeof("httpresponse")));
    const HttpEnvelope second = HttpEnvelope::read(posted_[1].substr(sizeof("httpresponse")));
    EXPECT_EQ(first.command, "topscores");
    EXPECT_EQ(first.data, longBody);
    EXPECT_TRUE(ReplyReader(first.data).succeeded());
    EXPECT_EQ(second.command, "backup");
}

TEST_F(CallbacksTest, LoginResultStoresAndSavesBeforeItPosts) {
    Java_com_kelto_vexa_FSAds_ApiLoginResult(env_, class_, js("runner"), js("credential"), js(""), JNI_TRUE);
    EXPECT_EQ(posted_, std::vector<std::string>{"userloggedin 1"});
    EXPECT_EQ(storedUidWhenPosted_, "runner");
    const gameData* data = gameData::getData();
    EXPECT_EQ(data->uid, "runner");
    EXPECT_EQ(data->pwd, "credential");
    EXPECT_EQ(data->pid, "");
    EXPECT_TRUE(PwdSeal::isSealed(engine::SettingsStore::instance().getString("pwd", "")));
    // The restart reads the record back from the store, so the credential has been both sealed and
    // opened again.
    EXPECT_EQ(record_.restart()->pwd, "credential");
}

TEST_F(CallbacksTest, FailedLoginStoresNothingAndPostsZero) {
    gameData* data = gameData::getData();
    data->uid = "before";
    data->pid = "7";
    Java_com_kelto_vexa_FSAds_ApiLoginResult(env_, class_, js("other"), js("x"), js("9"), JNI_FALSE);
    EXPECT_EQ(posted_, std::vector<std::string>{"userloggedin 0"});
    EXPECT_EQ(data->uid, "before");
    EXPECT_EQ(data->pid, "7");
    // The uid "before" was set in memory only. Getting the default back shows that the failed
    // login did not even save the old record.
    EXPECT_EQ(engine::SettingsStore::instance().getString("uid", "none"), "none");
}

TEST_F(CallbacksTest, NetworkFlagIsAnyNonZeroByte) {
    Java_com_kelto_vexa_FSAds_ApiNetworkConnect(env_, class_, JNI_TRUE);
    // jboolean is an unsigned byte and may hold values other than 0 and 1. A comparison with
    // JNI_TRUE would take 2 for "off", and passing it through would post "2".
    Java_com_kelto_vexa_FSAds_ApiNetworkConnect(env_, class_, 2);
    Java_com_kelto_vexa_FSAds_ApiNetworkConnect(env_, class_, JNI_FALSE);
    EXPECT_EQ(posted_, (std::vector<std::string>{"networkconnection 1", "networkconnection 1", "networkconnection 0"}));
}

TEST_F(CallbacksTest, StartChallengeSavesTheRecordThenPostsWithoutPayload) {
    gameData::getData()->nBestScore = 321;  // not saved yet
    Java_com_kelto_vexa_FSAds_ApiStartChallenge(env_, class_, js("not read"));
    EXPECT_EQ(posted_, std::vector<std::string>{"challengestart <none>"});
    // The score was set in memory only, so finding it in the store proves the callback saved.
    EXPECT_EQ(engine::SettingsStore::instance().getFloat("nBestScore", 0), 321.0f);
}

TEST_F(CallbacksTest, TextCallbacksPostTheirTextUnchanged) {
    Java_com_kelto_vexa_FSAds_ApiInAppAdResponse(env_, class_, js("ads"));
    // Unlike an empty HTTP reply, an empty text is posted here; posted_ then holds the name with a
    // trailing space.
    Java_com_kelto_vexa_FSAds_ApiInAppResponse(env_, class_, js(""));
    Java_com_kelto_vexa_FSAds_ApiProductInfo(env_, class_, js("Zürich 🎮"));
    Java_com_kelto_vexa_FSAds_ApiRankUpdate(env_, class_, js("7"));
    EXPECT_EQ(posted_, (std::vector<std::string>{"assigninappads ads", "assigninapp ", "showbuyscreen Zürich 🎮",
                                                 "rankupdate 7"}));
}

TEST_F(CallbacksTest, BackupAnswersTheEmptyTextAndTheSilentOnesDoNothing) {
    jstring answer = Java_com_kelto_vexa_FSAds_ApiOnBackup(env_, class_);
    EXPECT_EQ(jniText::fromJava(env_, answer), "");
    env_->DeleteLocalRef(answer);
    Java_com_kelto_vexa_FSAds_ApiScoreRestore(env_, class_);
    Java_com_kelto_vexa_FSAds_ApiScoreUpdate(env_, class_);
    Java_com_kelto_vexa_FSAds_ApiCoinUpdate(env_, class_);
    Java_com_kelto_vexa_FSAds_ApiMiniGameDisabled(env_, class_);
    EXPECT_TRUE(posted_.empty());
    // Looks at the pointer itself, because getData() would create the record and spoil the check.
    EXPECT_EQ(gameData::mydata, nullptr);  // nothing even touched the record
}

}  // namespace

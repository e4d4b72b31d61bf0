// The score-service client without a screen: the dispatcher's device-key row and no-data
// rule when visible, the rows a silent client leaves alone, and the rows of a list reply.
// The screens are LeaderboardTest's and LeaderboardSubmitTest's.
#include <gtest/gtest.h>

#include <string>

#include "engine/base/Values.h"
#include "game/ShellFixture.h"
#include "game/bridge/HttpEnvelope.h"
#include "game/bridge/ReplyReader.h"
#include "game/scores/LeaderboardScene.h"
#include "game/scores/score.h"
#include "game/shell/gameData.h"

namespace {

// Drives the score client with no leaderboard screen built: UIType is 3 before a scene is created,
// and each test attaches just the labels and buttons it wants to watch. Replies are wrapped in an
// envelope and handed straight to requestResponse, so no Java callback takes part. The visible
// tests send a request before they dispatch its reply, because a client takes replies only to its
// own outstanding requests. Results are read from the attached widgets, the shared player record
// and the list of Java calls.
class LeaderboardClientTest : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        // UIType is static and outlives a scene, so it must be set before any create call and put
        // back to 0 in TearDown, or later tests would build the wrong kind of scene.
        LeaderboardScene::UIType = 3;  // no screen: the tests hand the client its labels
    }
    void TearDown() override {
        LeaderboardScene::UIType = 0;
        ShellFixture::TearDown();
    }

    // Going past the callback lets a test deliver an empty body, which stands for a failed
    // connection. HttpEnvelope::make takes the body first and the command second.
    static void dispatch(LeaderboardScene* scene, const std::string& command, const std::string& data) {
        scene->requestResponse(engine::Text::create(HttpEnvelope::make(data, command)));
    }

    static engine::Label* label() { return engine::Label::create("", "Arial Bold", 20); }
};

TEST_F(LeaderboardClientTest, VisibleDeviceKeyEnablesTheButtonsAndSendsNothing) {
    engine::RefPtr<LeaderboardScene> scene = LeaderboardScene::create();
    engine::RefPtr<engine::MenuItemImage> post = engine::MenuItemImage::create("p.png", "", "", nullptr);
    engine::RefPtr<engine::MenuItemImage> backup = engine::MenuItemImage::create("b.png", "", "", nullptr);
    post->setEnabled(false);
    backup->setEnabled(false);
    scene->postButton = post.get();
    scene->backupButton = backup.get();

    // The request has to be outstanding before the reply is dispatched, otherwise the reply would
    // be ignored and the buttons would stay disabled.
    scene->getDevKey(gameData::gameName);
    dispatch(scene.get(), "devkey", R"({"status":"success","devid":"V-1"})");
    EXPECT_EQ(gameData::getData()->devid, "V-1");
    EXPECT_TRUE(post->isEnabled());
    EXPECT_TRUE(backup->isEnabled());
    // A silent client posts a backup once it has its key; a visible one must leave that to the
    // player, so the count stays at one.
    EXPECT_EQ(javaCalls("ExecuteRequest").size(), 1u);  // the devkey request only
}

TEST_F(LeaderboardClientTest, VisibleFailuresShowOnTheListLineFirst) {
    engine::RefPtr<LeaderboardScene> scene = LeaderboardScene::create();
    engine::RefPtr<engine::Label> status = label();
    // With only statusLabel set, messages fall back to it; listStatusLabel is still unset here.
    scene->statusLabel = status.get();

    scene->getTopScorer(gameData::gameName, 10, 0, "daily", "", 1);
    dispatch(scene.get(), "topscores", "");
    EXPECT_EQ(status->string(), "Error! unable to connect");
    EXPECT_EQ(status->color(), engine::kRed);
    scene->getDevKey(gameData::gameName);
    // The submit screen says why its buttons stay grey, with the reply's reason when it has one.
    dispatch(scene.get(), "devkey", R"({"status":"failed","error":"Could not reach the online service"})");
    EXPECT_EQ(status->string(), "Error in registering app\nCould not reach the online service");
    scene->getDevKey(gameData::gameName);
    // A reason of 65 characters is too long to show, so the scene's own message stands alone,
    // without the line break.
    dispatch(scene.get(), "devkey", R"({"status":"failed","error":")" + std::string(65, 'x') + R"("})");
    EXPECT_EQ(status->string(), "Error in registering app");

    engine::RefPtr<engine::Label> listStatus = label();
    // From here both labels exist, and the list line takes the messages.
    scene->listStatusLabel = listStatus.get();
    scene->getDevKey(gameData::gameName);
    dispatch(scene.get(), "devkey", R"({"status":"error"})");
    EXPECT_EQ(listStatus->string(), "Error in registering app");
    EXPECT_EQ(listStatus->color(), engine::kRed);
    scene->backupdata(gameData::gameName, "", "", "", "", 0, "");
    dispatch(scene.get(), "backup", "");
    EXPECT_EQ(listStatus->string(), "Error! unable to connect");
    EXPECT_EQ(gameData::getData()->devid, "");
}

TEST_F(LeaderboardClientTest, SilentClientLeavesEveryVisibleOnlyReplyAlone) {
    gameData* record = gameData::getData();
    record->devid = "D-1";
    record->name = "Ann";
    record->nBestScore = 100;
    engine::RefPtr<LeaderboardScene> scene = LeaderboardScene::create();
    engine::RefPtr<engine::Label> status = label();
    scene->statusLabel = status.get();
    scene->bSilent = true;

    dispatch(scene.get(), "backup", R"({"status":"success"})");
    dispatch(scene.get(), "activate", R"({"status":"error"})");
    dispatch(scene.get(), "restore", R"({"status":"success","backup":"eyJzY29yZSI6MSwiZ2FtZWNvdW50IjoxfQ=="})");
    dispatch(scene.get(), "profile", R"({"status":"success","name":"Bo"})");
    dispatch(scene.get(), "topscores", "");
    // An empty topscores body writes the connection error on a visible client, so an empty label
    // shows that the silent one dropped it.
    EXPECT_EQ(status->string(), "");
    EXPECT_EQ(record->name, "Ann");
    EXPECT_FLOAT_EQ(record->nBestScore, 100);
    // A successful backup reply makes a visible client send an activate request; here nothing may
    // go out.
    EXPECT_TRUE(javaCalls("ExecuteRequest").empty());
}

TEST_F(LeaderboardClientTest, ListRowsReadTheirMembersAndTheScore) {
    const ReplyReader reply(R"({"list":[{"name":"Ann","city":"Oslo","cont":"NO","pid":"7","scr":"1234.5"},)"
                            R"({"name":"Bo","scr":99},{}]})");
    const auto elements = reply.list("list");
    // Stops the test before the indexing below if a row is lost; the empty object must still count
    // as a row.
    ASSERT_EQ(elements.size(), 3u);
    const score* first = score::create(elements[0]);
    EXPECT_EQ(first->name, "Ann");
    EXPECT_EQ(first->city, "Oslo");
    EXPECT_EQ(first->country, "NO");
    EXPECT_EQ(first->pid, "7");
    // The score may come as text, "1234.5", or as a bare number, 99, and both end up as a float.
    EXPECT_FLOAT_EQ(first->fScore, 1234.5f);
    EXPECT_FLOAT_EQ(score::create(elements[1])->fScore, 99.0f);
    // Absent members are no error: texts become empty and the score 0.
    const score* empty = score::create(elements[2]);
    EXPECT_EQ(empty->name, "");
    EXPECT_FLOAT_EQ(empty->fScore, 0.0f);
}

}  // namespace

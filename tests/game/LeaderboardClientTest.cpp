// The leaderboard scene as far as it is built: the visible scene's background and close
// button, the dispatcher's device-key row and its no-data rule when visible, and the rows
// of a list reply.
#include <gtest/gtest.h>

#include <string>

#include "engine/base/Values.h"
#include "engine/nodes/NineSlice.h"
#include "game/ShellFixture.h"
#include "game/bridge/HttpEnvelope.h"
#include "game/bridge/ReplyReader.h"
#include "game/scores/LeaderboardScene.h"
#include "game/scores/score.h"
#include "game/shell/gameData.h"

namespace {

class LeaderboardClientTest : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        LeaderboardScene::UIType = 0;
    }

    static void dispatch(LeaderboardScene* scene, const std::string& command, const std::string& data) {
        scene->requestResponse(engine::Text::create(HttpEnvelope::make(data, command)));
    }

    static engine::Label* label() { return engine::Label::create("", "Arial Bold", 20); }
};

TEST_F(LeaderboardClientTest, VisibleSceneShowsItsBackgroundAndClosesByPopping) {
    useFilesDir();
    putPicture("leaderboard/button1.png");
    runScene({engine::Node::create()});
    engine::Director::instance().pushScene(LeaderboardScene::scene());
    frames(1);
    ASSERT_EQ(runningLayer(), "LeaderboardScene");
    auto* scene = static_cast<LeaderboardScene*>(engine::Director::instance().runningScene()->children().front());
    const auto* background = dynamic_cast<engine::NineSlice*>(scene->children().front());
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->image(), "leaderboard/bg21.png");
    EXPECT_EQ(background->contentSize(), engine::Size(800, 1280));
    EXPECT_EQ(background->position(), engine::Vec2(400, 640));

    // "Close": a 100 × 50 button with its top-left corner at (595, 1040).
    tap({645, 1280 - 1065});
    frames(1);
    EXPECT_EQ(runningLayer(), "Node");
    EXPECT_NE(journalLines("scene").back().find("\"op\":\"pop\""), std::string::npos);
}

TEST_F(LeaderboardClientTest, VisibleDeviceKeyEnablesTheButtonsAndSendsNothing) {
    engine::RefPtr<LeaderboardScene> scene = LeaderboardScene::create();
    engine::RefPtr<engine::MenuItemImage> post = engine::MenuItemImage::create("p.png", "", "", nullptr);
    engine::RefPtr<engine::MenuItemImage> backup = engine::MenuItemImage::create("b.png", "", "", nullptr);
    post->setEnabled(false);
    backup->setEnabled(false);
    scene->postButton = post.get();
    scene->backupButton = backup.get();

    dispatch(scene.get(), "devkey", R"({"status":"success","devid":"V-1"})");
    EXPECT_EQ(gameData::getData()->devid, "V-1");
    EXPECT_TRUE(post->isEnabled());
    EXPECT_TRUE(backup->isEnabled());
    EXPECT_TRUE(javaCalls("ExecuteRequest").empty());
}

TEST_F(LeaderboardClientTest, VisibleFailuresShowOnTheListLineFirst) {
    engine::RefPtr<LeaderboardScene> scene = LeaderboardScene::create();
    engine::RefPtr<engine::Label> status = label();
    scene->statusLabel = status.get();

    dispatch(scene.get(), "topscores", "");
    EXPECT_EQ(status->string(), "Error! unable to connect");
    EXPECT_EQ(status->color(), engine::kRed);
    dispatch(scene.get(), "devkey", R"({"status":"error"})");  // only a list screen shows this one
    EXPECT_EQ(status->string(), "Error! unable to connect");

    engine::RefPtr<engine::Label> listStatus = label();
    scene->listStatusLabel = listStatus.get();
    dispatch(scene.get(), "devkey", R"({"status":"error"})");
    EXPECT_EQ(listStatus->string(), "Error in registering app");
    EXPECT_EQ(listStatus->color(), engine::kRed);
    dispatch(scene.get(), "backup", "");
    EXPECT_EQ(listStatus->string(), "Error! unable to connect");
    EXPECT_EQ(gameData::getData()->devid, "");
}

TEST_F(LeaderboardClientTest, ListRowsReadTheirMembersAndTheScore) {
    const ReplyReader reply(R"({"list":[{"name":"Ann","city":"Oslo","cont":"NO","pid":"7","scr":"1234.5"},)"
                            R"({"name":"Bo","scr":99},{}]})");
    const auto elements = reply.list("list");
    ASSERT_EQ(elements.size(), 3u);
    const score* first = score::create(elements[0]);
    EXPECT_EQ(first->name, "Ann");
    EXPECT_EQ(first->city, "Oslo");
    EXPECT_EQ(first->country, "NO");
    EXPECT_EQ(first->pid, "7");
    EXPECT_FLOAT_EQ(first->fScore, 1234.5f);
    EXPECT_FLOAT_EQ(score::create(elements[1])->fScore, 99.0f);
    const score* empty = score::create(elements[2]);
    EXPECT_EQ(empty->name, "");
    EXPECT_FLOAT_EQ(empty->fScore, 0.0f);
}

}  // namespace

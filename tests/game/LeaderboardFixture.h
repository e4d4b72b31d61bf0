// The leaderboard scene pushed over a plain first scene, on the packaged leaderboard and
// account pictures, with a player record that has a device key unless a test clears it.
// Helpers read the score requests back from the journal and answer them as the Java part does.
#pragma once

#include <string>
#include <vector>

#include "engine/base/Values.h"
#include "engine/platform/NotificationHub.h"
#include "game/ScreenFixture.h"
#include "game/bridge/HttpEnvelope.h"
#include "game/bridge/base64.h"
#include "game/scores/LeaderboardScene.h"
#include "game/shell/gameData.h"

class LeaderboardFixture : public ScreenFixture {
protected:
    struct Request {
        std::string command, path, body;
    };

    void SetUp() override {
        ScreenFixture::SetUp();
        engine::Files::instance().setSearchPaths({pictureDir().string(), "gfx"});
        LeaderboardScene::UIType = 0;
        data->devid = "D-1";
        data->nBestScore = 1234;
    }
    void TearDown() override {
        LeaderboardScene::UIType = 0;
        ScreenFixture::TearDown();
    }

    // The scene as the menu opens it, entered by one frame; the journal starts empty after it
    // unless keepJournal.
    LeaderboardScene* open(bool keepJournal = false) {
        runScene({engine::Node::create()});
        engine::Director::instance().pushScene(LeaderboardScene::scene());
        frames(1);
        board = first<LeaderboardScene>(running());
        if (!keepJournal) clearJournal();
        return board;
    }

    // Every request handed to the Java part, in order.
    static std::vector<Request> requests() {
        std::vector<Request> out;
        for (const auto& entry : entries("java")) {
            if (std::string(entry["method"].GetString()) != "ExecuteRequest") continue;
            const auto& args = entry["args"];
            out.push_back({args[2].GetString(), args[0].GetString(), args[1].GetString()});
        }
        return out;
    }
    // The bodies of the requests with one command tag.
    static std::vector<std::string> bodies(const std::string& command) {
        std::vector<std::string> out;
        for (const Request& request : requests())
            if (request.command == command) out.push_back(request.body);
        return out;
    }

    // The Java part's reply, through the native callback, then the frame in which it lands.
    void reply(const std::string& command, const std::string& body) {
        std::string error;
        ASSERT_TRUE(part_.reply(command, body, error)) << error;
        frames(1);
    }
    // A reply envelope straight to the dispatcher (an empty body too, which the callback drops).
    static void dispatch(LeaderboardScene* scene, const std::string& command, const std::string& body) {
        scene->requestResponse(engine::Text::create(HttpEnvelope::make(body, command)));
    }
    static void post(const char* event, const char* text) {
        engine::NotificationHub::instance().post(event, engine::Text::create(text));
    }

    static std::string encoded(const std::string& text) {
        return base64::base64_encode(reinterpret_cast<const unsigned char*>(text.data()),
                                     static_cast<unsigned int>(text.size()));
    }

    // The nodes of one screen, as the scene keeps them.
    std::vector<engine::Node*> screen(int index) const {
        std::vector<engine::Node*> out;
        auto* nodes = dynamic_cast<engine::List*>(board->screenNodes->get(std::to_string(index)));
        if (nodes == nullptr) return out;
        for (std::size_t i = 0; i < nodes->count(); ++i) out.push_back(dynamic_cast<engine::Node*>(nodes->at(i)));
        return out;
    }
    // Whether every node of the screen is visible (true) or every one hidden (false); fails otherwise.
    ::testing::AssertionResult screenShown(int index, bool shown) const {
        const auto nodes = screen(index);
        if (nodes.empty()) return ::testing::AssertionFailure() << "screen " << index << " not built";
        for (const engine::Node* node : nodes)
            if (node->isVisible() != shown)
                return ::testing::AssertionFailure() << "a " << node->typeName() << " of screen " << index << " is "
                                                     << (node->isVisible() ? "shown" : "hidden");
        return ::testing::AssertionSuccess();
    }

    LeaderboardScene* board = nullptr;
};

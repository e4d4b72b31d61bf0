// A fresh game screen world for scenario tests of the menus and dialogs: the headless engine,
// a player record in a temporary data directory, the Java part in record mode, and pictures of
// known sizes (headers only: the engine reads sizes, nothing is drawn) ahead of the packaged
// assets. Helpers find nodes, tap them and read the journal as short lines.
#pragma once

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/nodes/Label.h"
#include "engine/platform/Random.h"
#include "game/shell/GameConfig.h"
#include "engine/widgets/Menu.h"
#include "game/RecordDir.h"
#include "host/jni/JavaPart.h"
#include "support/EngineFixture.h"

class ScreenFixture : public EngineFixture {
protected:
    // Where the 1028 x 612 dialogs of the game and the menu sit over the 800 x 1280 screen,
    // and their top edge.
    static constexpr engine::Vec2 kDialogCorner{121, 334};
    static constexpr float kDialogTop = 334 + 612;
    // A node's top-left corner in such a dialog's own top-left coordinates.
    static engine::Vec2 dialogTopLeft(const engine::Node* node) { return topLeftIn(node, kDialogCorner.x, kDialogTop); }

    struct Picture {
        const char* name;
        int width, height;
    };

    void SetUp() override {
        EngineFixture::SetUp();
        writePictures();
        engine::Files::instance().setSearchPaths({pictureDir().string()});
        engine::Random::instance().seed(7);
        part_.installRecord({});
        data = gameData::getData();
        engine::Journal::instance().clear();
    }
    void TearDown() override {
        EngineFixture::TearDown();
        RecordDir::forgetRecord();
        // A test that took the social page away gives it back, whatever became of it.
        setSocialPage(true);
    }

    // Whether the platform has a social page (the host's GameConfig says so at launch).
    static void setSocialPage(bool on) {
        GameConfig config = gameConfig();
        config.socialPage = on;
        configureGame(std::move(config));
    }

    std::filesystem::path pictureDir() const { return record_.dir / "pictures"; }

    // Every picture the menus, dialogs and help screen show, sized as the shipped art is meant to be.
    static const std::vector<Picture>& pictures() {
        static const std::vector<Picture> table = {
            {"bg1.png", 800, 1280}, {"bg2.png", 800, 1280}, {"bg3.png", 800, 1280}, {"bg4.png", 800, 1280},
            {"zorbopath.png", 800, 1600}, {"stand.png", 100, 150}, {"hut1.png", 176, 120}, {"hut2.png", 176, 120},
            {"pop-bg.png", 560, 720}, {"zorbo-text.png", 444, 120}, {"play.png", 276, 110},
            {"option.png", 276, 110}, {"1.png", 100, 100}, {"2.png", 100, 100}, {"3.png", 100, 100},
            {"4.png", 100, 100}, {"GamePaused.png", 360, 80}, {"menu.png", 180, 70}, {"again.png", 276, 110},
            {"height.png", 200, 60}, {"best.png", 200, 60}, {"total.png", 200, 60}, {"zorbo.png", 150, 150},
            {"exit.png", 180, 70}, {"gui/chekbox.png", 64, 64}, {"gui/chekboxnonfocus.png", 64, 64},
            {"gui/Trackslider.png", 300, 20}, {"gui/Progressslider.png", 300, 20},
            {"gui/Thumbslider.png", 40, 40}, {"theme1.png", 100, 150}, {"theme2.png", 100, 150},
            {"theme3.png", 100, 150}, {"theme4.png", 100, 150}, {"buttheme.png", 100, 150},
            {"buttheme1.png", 100, 150}, {"buttheme2.png", 100, 150}, {"zorbohelp.png", 800, 1280},
            {"close.png", 100, 100}, {"flip (1).png", 120, 120}, {"flip (2).png", 120, 120},
            {"flip (3).png", 120, 120}, {"flip (4).png", 120, 120}, {"flip (5).png", 120, 120},
            {"flip (6).png", 120, 120}, {"flip (7).png", 120, 120},
        };
        return table;
    }

    void writePictures() const {
        for (const Picture& picture : pictures()) {
            const std::filesystem::path path = pictureDir() / picture.name;
            std::filesystem::create_directories(path.parent_path());
            std::ofstream out(path, std::ios::binary);
            const unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13,
                                               'I', 'H', 'D', 'R'};
            out.write(reinterpret_cast<const char*>(signature), sizeof signature);
            for (const int value : {picture.width, picture.height}) {
                const auto v = static_cast<std::uint32_t>(value);
                const char bytes[] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                                      static_cast<char>(v >> 8), static_cast<char>(v)};
                out.write(bytes, sizeof bytes);
            }
        }
    }

    // ---- the node tree

    template <class T>
    static void collect(engine::Node* node, std::vector<T*>& out) {
        if (auto* match = dynamic_cast<T*>(node)) out.push_back(match);
        for (engine::Node* child : node->children()) collect(child, out);
    }
    template <class T>
    static std::vector<T*> all(engine::Node* root) {
        std::vector<T*> out;
        if (root) collect(root, out);
        return out;
    }
    template <class T>
    static T* first(engine::Node* root) {
        const std::vector<T*> found = all<T>(root);
        return found.empty() ? nullptr : found.front();
    }
    static engine::Scene* running() { return engine::Director::instance().runningScene(); }

    // The buttons showing a picture (in their normal state), in drawing order.
    static std::vector<engine::MenuItemImage*> buttons(engine::Node* root, const std::string& image) {
        std::vector<engine::MenuItemImage*> out;
        for (engine::MenuItemImage* button : all<engine::MenuItemImage>(root))
            if (button->normalImage() == image) out.push_back(button);
        return out;
    }
    static engine::MenuItemImage* button(engine::Node* root, const std::string& image) {
        const auto found = buttons(root, image);
        return found.empty() ? nullptr : found.front();
    }
    static engine::Sprite* sprite(engine::Node* root, const std::string& image) {
        for (engine::Sprite* picture : all<engine::Sprite>(root))
            if (picture->image() == image) return picture;
        return nullptr;
    }
    static engine::Label* label(engine::Node* root, const std::string& text) {
        for (engine::Label* found : all<engine::Label>(root))
            if (found->string() == text) return found;
        return nullptr;
    }

    // The top-left corner of a node's box in the layout convention of a screen whose top edge
    // is at sceneTop: x from the left of left, y down from the top.
    static engine::Vec2 topLeftIn(const engine::Node* node, float left, float sceneTop) {
        const engine::Rect box = node->worldBoundingBox();
        return {box.origin.x - left, sceneTop - (box.origin.y + box.size.height)};
    }
    static engine::Vec2 centre(const engine::Node* node) {
        const engine::Rect box = node->worldBoundingBox();
        return {box.origin.x + box.size.width / 2, box.origin.y + box.size.height / 2};
    }
    // A tap in the middle of the node, then the frame in which its effects land.
    static void tapOn(const engine::Node* node) {
        ASSERT_NE(node, nullptr);
        tap(centre(node));
        frames(1);
    }

    // ---- the journal, in short lines

    static std::string json(const rapidjson::Value& value) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        value.Accept(writer);
        return buffer.GetString();
    }
    static std::vector<rapidjson::Document> entries(std::string_view kind) {
        std::vector<rapidjson::Document> out;
        for (const std::string& line : journalLines(kind)) {
            out.emplace_back();
            out.back().Parse(line.c_str());
        }
        return out;
    }
    // "showAds [0]"
    static std::vector<std::string> javaCalls() {
        std::vector<std::string> out;
        for (const auto& entry : entries("java"))
            out.push_back(std::string(entry["method"].GetString()) + " " + json(entry["args"]));
        return out;
    }
    // "push help", "replace menuscene slide-in-r 0.5"
    static std::vector<std::string> sceneOps() {
        std::vector<std::string> out;
        for (const auto& entry : entries("scene")) {
            std::string line = std::string(entry["op"].GetString()) + " " +
                               (entry["layer"].IsString() ? entry["layer"].GetString() : "null");
            if (entry["transition"].IsString())
                line += std::string(" ") + entry["transition"].GetString() + " " + json(entry["duration"]);
            out.push_back(line);
        }
        return out;
    }
    // "musicVolume [0.25]"
    static std::vector<std::string> audioOps() {
        std::vector<std::string> out;
        for (const auto& entry : entries("audio"))
            out.push_back(std::string(entry["op"].GetString()) + " " + json(entry["args"]));
        return out;
    }
    static void clearJournal() { engine::Journal::instance().clear(); }

    RecordDir record_;
    host::JavaPart part_;
    gameData* data = nullptr;
};

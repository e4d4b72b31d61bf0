// The account dialog over a stand-in screen: the headless engine, a player record of its own,
// the Java part in record mode (Encrypt gives "enc:" + text, Decrypt undoes it), the packaged
// leaderboard pictures and two key texts. Helpers open the login dialog, type, tap captions,
// answer requests and read the requests and events back from the journal.
#pragma once

#include <string>
#include <vector>

#include "engine/base/Values.h"
#include "engine/nodes/Label.h"
#include "engine/platform/NotificationHub.h"
#include "game/ShellFixture.h"
#include "game/account/LoginDialog.h"
#include "game/shell/GameConfig.h"
#include "game/shell/gameData.h"

class AccountFixture : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        engine::Files::instance().setSearchPaths({"gfx"});
        GameConfig keyed = gameConfig();
        keyed.modulus = std::string(88, 'M');
        keyed.delement = std::string(88, 'D');
        configureGame(std::move(keyed));
        data = gameData::getData();
        screen = GraphicsBase::create(800, 1280);
        runScene({screen});
        baseObservers = engine::NotificationHub::instance().observerCount();
        engine::Journal::instance().clear();
    }
    void TearDown() override {
        ShellFixture::TearDown();
    }

    LoginDialog* openLogin() {
        LoginDialog* dialog = LoginDialog::create()->getLoginLayer(true);
        dialog->showOver(screen);
        frames(1);
        return dialog;
    }

    // Every account dialog on the screen, in drawing order (the newest last).
    std::vector<LoginDialog*> dialogs() const {
        std::vector<LoginDialog*> out;
        for (engine::Node* child : screen->children())
            if (auto* dialog = dynamic_cast<LoginDialog*>(child)) out.push_back(dialog);
        return out;
    }
    LoginDialog* top() const {
        const auto open = dialogs();
        return open.empty() ? nullptr : open.back();
    }

    // The first node of class T under root, root itself included (depth first).
    template <class T>
    static T* first(engine::Node* root) {
        if (auto* match = dynamic_cast<T*>(root)) return match;
        for (engine::Node* child : root->children())
            if (T* found = first<T>(child)) return found;
        return nullptr;
    }
    // A label that is a direct child of parent, by its text.
    static engine::Label* label(engine::Node* parent, const std::string& text) {
        for (engine::Node* child : parent->children())
            if (auto* found = dynamic_cast<engine::Label*>(child); found && found->string() == text) return found;
        return nullptr;
    }

    static void type(engine::EditBox* box, const std::string& text) {
        box->beginEditing();
        box->typeText(text);
        box->endEditing();
    }
    // A tap in the middle of the button under the caption.
    static void press(engine::Node* dialog, const std::string& caption) {
        const engine::Label* found = label(dialog, caption);
        ASSERT_NE(found, nullptr) << caption;
        const engine::Rect box = found->worldBoundingBox();
        tap({box.origin.x + box.size.width / 2, box.origin.y + box.size.height / 2});
        frames(1);
    }

    static void clearJournal() { engine::Journal::instance().clear(); }

    // The Java part hands back a reply.
    void reply(const std::string& tag, const std::string& body) {
        std::string error;
        ASSERT_TRUE(part_->reply(tag, body, error)) << error;
    }

    // Every request handed to the Java part, as [path, body, command].
    static std::vector<std::string> requests() { return javaCalls("ExecuteRequest"); }
    // The posts of one event as their payloads ("null" for none).
    static std::vector<std::string> posts(const std::string& name) {
        std::vector<std::string> out;
        for (const std::string& line : journalLines("event")) {
            rapidjson::Document entry;
            entry.Parse(line.c_str());
            if (entry["name"] != name.c_str()) continue;
            out.emplace_back(entry["payload"].IsString() ? entry["payload"].GetString() : "null");
        }
        return out;
    }

    gameData* data = nullptr;
    GraphicsBase* screen = nullptr;
    std::size_t baseObservers = 0;
};

// A fresh headless engine for a game test, with a player record in a temporary data
// directory and the desktop Java part in record mode answering from there: getFileDir gives
// DIR/files/, the first search path after launch, where a test puts the pictures it needs.
// Helpers read the Java calls and log lines back from the journal.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "game/RecordDir.h"
#include "host/jni/JavaPart.h"
#include "support/EngineFixture.h"

class ShellFixture : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        installJavaPart("1");
    }

    // The Java part answers QueryConsent with consent from now on.
    void installJavaPart(const std::string& consent) {
        part_ = std::make_unique<host::JavaPart>();
        part_->installRecord({consent, record_.dir.string()});
    }

    std::filesystem::path filesDir() const { return record_.dir / "files"; }

    // A picture of the given size class under DIR/files/name (100 × 50, or the 72 × 72 icon).
    void putPicture(const std::string& name, bool icon = false) const {
        const std::filesystem::path target = filesDir() / name;
        std::filesystem::create_directories(target.parent_path());
        std::filesystem::copy_file(std::string(ZORBOLT_TEST_DIR) + (icon ? "/game/fixtures/icon_72.png"
                                                                         : "/game/fixtures/pic_100x50.png"),
                                   target, std::filesystem::copy_options::overwrite_existing);
    }

    // The search paths as launch sets them, with the files directory first.
    void useFilesDir() const {
        engine::Files::instance().setSearchPaths({filesDir().string() + "/", "ads1", "gfx", "fonts"});
    }

    // A fresh engine again within one test, with the launch's search paths.
    void restart() const {
        resetEngine();
        useFilesDir();
    }

    // The arguments (compact JSON arrays) of every call of a Java method, in order.
    static std::vector<std::string> javaCalls(const std::string& method) {
        std::vector<std::string> calls;
        for (const std::string& line : engine::Journal::instance().lines()) {
            rapidjson::Document entry;
            entry.Parse(line.c_str());
            if (!entry.IsObject() || entry["kind"] != "java" || entry["method"] != method.c_str()) continue;
            rapidjson::StringBuffer text;
            rapidjson::Writer<rapidjson::StringBuffer> writer(text);
            entry["args"].Accept(writer);
            calls.emplace_back(text.GetString());
        }
        return calls;
    }

    // The texts of the log lines with that tag, in order.
    static std::vector<std::string> logTexts(const std::string& tag) {
        std::vector<std::string> texts;
        for (const std::string& line : engine::Journal::instance().lines()) {
            rapidjson::Document entry;
            entry.Parse(line.c_str());
            if (entry.IsObject() && entry["kind"] == "log" && entry["tag"] == tag.c_str())
                texts.emplace_back(entry["text"].GetString());
        }
        return texts;
    }

    // The class of the running scene's first child, "" when there is none.
    static std::string runningLayer() {
        const engine::Scene* scene = engine::Director::instance().runningScene();
        if (scene == nullptr || scene->children().empty()) return "";
        return scene->children().front()->typeName();
    }

    RecordDir record_;
    std::unique_ptr<host::JavaPart> part_;
};

// A fresh headless engine for every test: an empty scene stack, no timers, listeners or
// pending autoreleases, the clock at zero, an 800 x 1280 exact-fit view, the packaged assets
// as the resource root and the journal on and empty. Helpers run frames and inject input.
// Mind that every frame drains the autorelease pool: an object made by create() and neither
// added to the tree nor held (RefPtr) is gone after the next frame.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine/app/Director.h"
#include "engine/app/Driver.h"
#include "engine/input/EventDispatcher.h"
#include "engine/platform/Files.h"
#include "engine/platform/Journal.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Scheduler.h"

class EngineFixture : public ::testing::Test {
protected:
    static constexpr engine::Size kDesign{800, 1280};

    void SetUp() override { resetEngine(); }
    void TearDown() override { resetEngine(); }

    static void resetEngine() {
        engine::Director& director = engine::Director::instance();
        director.reset();
        engine::View* view = engine::View::create("Zorbolt test", kDesign);
        view->setDesignResolutionSize(kDesign, engine::ResolutionPolicy::ExactFit);
        director.setView(view);
        engine::Files::instance().setAssetRoot(ZORBOLT_ASSET_DIR);
        engine::Files::instance().setSearchPaths({});
        engine::Journal::instance().clear();
        engine::Journal::instance().setEnabled(true);
        engine::AutoreleasePool::instance().drain();
    }

    // A new scene holding the given children (first one first), run as the first scene and
    // entered by one frame.
    static engine::Scene* runScene(std::initializer_list<engine::Node*> children = {}) {
        engine::Scene* scene = engine::Scene::create();
        for (engine::Node* child : children) scene->addChild(child);
        engine::Director::instance().runWithScene(scene);
        frames(1);
        return scene;
    }

    static void frames(long long n) { engine::driver::advance(n); }
    static void tap(engine::Vec2 point) {
        engine::driver::touchBegin(point);
        engine::driver::touchEnd(point);
    }
    static void pressBack() {
        engine::driver::keyDown(engine::kKeyBack);
        engine::driver::keyUp(engine::kKeyBack);
    }

    // The journal lines of one kind ("scene", "app", …), in order.
    static std::vector<std::string> journalLines(std::string_view kind) {
        const std::string needle = "\"kind\":" + engine::Journal::quote(kind);
        std::vector<std::string> out;
        for (const std::string& line : engine::Journal::instance().lines())
            if (line.find(needle) != std::string::npos) out.push_back(line);
        return out;
    }
};

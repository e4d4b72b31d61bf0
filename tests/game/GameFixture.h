// A fresh engine with a game scene running on the packaged pictures (contact boxes use their
// sizes), a seeded random source and the spawners optionally silenced, so that a test places
// what it needs.
#pragma once

#include <string>

#include "engine/platform/Files.h"
#include "engine/widgets/Menu.h"
#include "engine/platform/Random.h"
#include "game/gameplay/HelloWorld.h"
#include "game/gameplay/ParallaxScroller.h"
#include "support/EngineFixture.h"

class GameFixture : public EngineFixture {
protected:
    static constexpr std::uint32_t kSeed = 20240611;
    static constexpr int kFps = 60;

    void SetUp() override {
        EngineFixture::SetUp();
        usePictures();
        engine::Random::instance().seed(kSeed);
    }

    static void usePictures() { engine::Files::instance().setSearchPaths({"gfx"}); }

    // Runs a new game scene and enters it; quiet stops the spawners.
    HelloWorld* startGame(bool quiet = true) {
        engine::Scene* scene = HelloWorld::scene();
        engine::Director::instance().runWithScene(scene);
        frames(1);
        game = dynamic_cast<HelloWorld*>(scene->children().front());
        if (quiet) {
            for (const char* spawner : {"Movediceupside", "addhouse", "addLife", "addBlade"}) game->unschedule(spawner);
        }
        return game;
    }

    // A picture coming down the runner's shaft, as the spawners add them, at node (x, y).
    engine::Sprite* place(HelloWorld::SpriteList& list, const char* image, float x, float y, int tag) {
        engine::Sprite* object = game->addGraphics(0, 0, image, game->scroller);
        game->scroller->plainChildren.emplace_back(object);
        object->setPosition(x, y);
        object->setTag(tag);
        list.emplace_back(object);
        return object;
    }

    static void seconds(double s) { frames(static_cast<long long>(s * kFps + 0.5)); }

    // The dialog open over the game, or null.
    GraphicsBase* dialog() const {
        for (engine::Node* child : game->children()) {
            auto* layer = dynamic_cast<GraphicsBase*>(child);
            if (layer && layer->parentScreen == game) return layer;
        }
        return nullptr;
    }

    // Taps the middle of the first visible button under node that shows image; false when
    // there is none.
    static bool tapButton(engine::Node* node, const std::string& image) {
        engine::MenuItemImage* button = findButton(node, image);
        if (!button) return false;
        const engine::Rect box = button->worldBoundingBox();
        tap({box.minX() + box.size.width / 2, box.minY() + box.size.height / 2});
        return true;
    }

    static engine::MenuItemImage* findButton(engine::Node* node, const std::string& image) {
        if (!node->isVisible()) return nullptr;
        if (auto* button = dynamic_cast<engine::MenuItemImage*>(node); button && button->normalImage() == image)
            return button;
        for (engine::Node* child : node->children())
            if (engine::MenuItemImage* found = findButton(child, image)) return found;
        return nullptr;
    }

    HelloWorld* game = nullptr;
};

// The configuration a host handed over, and the running height read off the game screen.
#include "game/shell/GameConfig.h"

#include <utility>

#include "engine/app/Director.h"
#include "game/gameplay/HelloWorld.h"

namespace {

GameConfig& current() {
    static GameConfig config;
    return config;
}

}  // namespace

void configureGame(GameConfig config) { current() = std::move(config); }

const GameConfig& gameConfig() { return current(); }

std::optional<int> runningHeight() {
    const engine::Scene* scene = engine::Director::instance().runningScene();
    if (!scene || scene->children().empty()) return std::nullopt;
    const auto* game = dynamic_cast<const HelloWorld*>(scene->children().front());
    if (!game || game->bStopped) return std::nullopt;
    return game->nScore;
}

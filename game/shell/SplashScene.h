// The splash scene: a looping loading animation for one second while the audio engine is
// set up and the silent leaderboard client asks the score service for a device key; then the
// main menu. Depends on GraphicsBase, LeaderboardScene, the player record and menuscene.
#pragma once

#include "game/screenkit/GraphicsBase.h"

namespace engine { class Scene; }
class LeaderboardScene;

class SplashScene : public GraphicsBase {
public:
    // The silent client of the latest splash: kept alive as the observer of the device-key reply.
    static LeaderboardScene* leaderboard;

    static engine::Scene* scene();
    static SplashScene* create();

    bool init() override;
    // Leaves the splash for the main menu, at once.
    void changeMainScene(float dt);

protected:
    template <class T, class... Args>
    friend T* engine::createInitialised(Args&&... args);
    SplashScene() = default;
};

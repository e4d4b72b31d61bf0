// The demo player behind --autoplay, the soak test and the benchmark: called once before
// each frame, it reads the game scene's world, leaps away from huts and blades coming at the
// runner's wall, leaps to take stars and extra lives when the other wall is safe, taps
// "again" after game over and "play" on a screen that offers it. It plays through the
// engine's input like a player would. Depends on HelloWorld and the engine's driver.
#pragma once

#include <cstdint>
#include <random>
#include <unordered_set>
#include <vector>

#include "engine/base/Ref.h"

class HelloWorld;

class Autopilot {
public:
    // slipRate: the share of threats the bot misses on purpose, so that runs end now and
    // then as a person's would (0 plays as well as it can). seed makes the slips repeat.
    explicit Autopilot(float slipRate = 0.05f, std::uint32_t seed = 1);
    // Out of line, so that a user needs HelloWorld's declaration no more than this header does.
    ~Autopilot();

    // Plays this game scene while it is the one taking input; without one (or once it is
    // gone) the bot plays whichever game scene is running.
    void attach(HelloWorld* game);
    // One look at the screen and at most one tap; call it before every frame.
    void step();

    // The height of every run that has ended so far, in order.
    const std::vector<int>& heights() const { return heights_; }

private:
    HelloWorld* currentGame();
    void play(HelloWorld& game);
    void afterGameOver(HelloWorld& game);
    // Whether a threat is one the bot lets through; decided once per threat.
    bool slips(const void* threat);

    engine::RefPtr<HelloWorld> game_;
    std::mt19937 random_;
    std::bernoulli_distribution slip_;
    std::unordered_set<const void*> judged_;
    std::unordered_set<const void*> missed_;
    std::vector<int> heights_;
    bool overSeen_ = false;
    long long waited_ = 0;
};

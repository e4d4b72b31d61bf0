// The demo player. It looks ahead along the fall of the objects (they all come down at the
// same speed) and compares staying on the runner's wall with leaping to the other one: a
// leap keeps the runner out of every contact until it lands, 12 frames later.
#include "game/gameplay/Autopilot.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/app/Director.h"
#include "engine/app/Driver.h"
#include "engine/widgets/Menu.h"
#include "game/gameplay/HelloWorld.h"
#include "game/gameplay/ParallaxScroller.h"

using namespace engine;

namespace {
// A leap lasts this many frames; contacts start again in the frame it lands.
constexpr int kAirFrames = 12;
// Leap from a hut this many frames before it would touch.
constexpr int kHutMargin = 3;
// After landing the runner needs this long to leap again if it must.
constexpr int kLandingSafe = 3;
// A pickup is worth a leap when it can be reached within this many frames.
constexpr int kPickupHorizon = 45;
// Frames between two taps on a dialog button, and before the first.
constexpr long long kDialogPause = 40;
constexpr const char* kAgainImage = "again.png";
constexpr const char* kPlayImage = "play.png";

// Frames, counted from now, during which an object falling by fall a frame is inside
// (low, high); empty (first > last) when it never is.
struct Window {
    double first = 1, last = 0;
    bool overlaps(double from, double to) const { return first <= last && first <= to && last >= from; }
};

Window fallWindow(double y, double low, double high, double fall) {
    if (fall <= 0) return (y > low && y < high) ? Window{0, 1e9} : Window{};
    return {std::max(0.0, std::floor((y - high) / fall) + 1), std::ceil((y - low) / fall) - 1};
}

// The topmost visible, enabled button showing image under node, or null.
MenuItemImage* findButton(Node* node, const std::string& image) {
    if (!node->isVisible()) return nullptr;
    const std::vector<Node*>& children = node->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (MenuItemImage* found = findButton(*it, image)) return found;
    auto* button = dynamic_cast<MenuItemImage*>(node);
    return button && button->isEnabled() && button->normalImage() == image ? button : nullptr;
}

void tapOn(const MenuItemImage& button) {
    const Rect box = button.worldBoundingBox();
    const Vec2 centre{box.minX() + box.size.width / 2, box.minY() + box.size.height / 2};
    driver::touchBegin(centre);
    driver::touchEnd(centre);
}

// Where a tap leaps and touches no button: the middle of the shaft.
constexpr Vec2 kLeapPoint{400, 760};

// The wall (0 left, 1 right) a runner with this tag stands on.
int wallOfRunnerTag(int tag) { return tag == 1 ? 0 : 1; }
}  // namespace

Autopilot::Autopilot(float slipRate, std::uint32_t seed) : random_(seed), slip_(std::clamp(slipRate, 0.0f, 1.0f)) {}

Autopilot::~Autopilot() = default;

void Autopilot::attach(HelloWorld* game) { game_ = game; }

HelloWorld* Autopilot::currentGame() {
    Scene* scene = Director::instance().inputScene();
    if (!scene) return nullptr;
    // (HelloWorld::scene() makes a new scene; the layer sits right under its own.)
    if (game_ && game_->parent() == scene) return game_.get();
    for (Node* child : scene->children()) {
        if (auto* game = dynamic_cast<HelloWorld*>(child)) {
            game_ = game;
            return game;
        }
    }
    // The scene it played has gone: let it go too.
    game_ = nullptr;
    return nullptr;
}

void Autopilot::step() {
    HelloWorld* game = currentGame();
    if (!game) {
        // A screen that offers "play" (the main menu) starts a run.
        Scene* scene = Director::instance().inputScene();
        if (scene && ++waited_ >= kDialogPause) {
            waited_ = 0;
            if (MenuItemImage* play = findButton(scene, kPlayImage)) tapOn(*play);
        }
        return;
    }
    if (game->bDialogShown) {
        afterGameOver(*game);
        return;
    }
    overSeen_ = false;
    waited_ = 0;
    play(*game);
}

void Autopilot::afterGameOver(HelloWorld& game) {
    // The pause dialog is the player's business; only the game-over one has "again".
    if (game.bPaused || !game.bStopped) return;
    if (!overSeen_) {
        overSeen_ = true;
        waited_ = 0;
        heights_.push_back(game.nScore);
    }
    if (++waited_ < kDialogPause) return;
    waited_ = 0;
    if (MenuItemImage* again = findButton(&game, kAgainImage)) tapOn(*again);
}

bool Autopilot::slips(const void* threat) {
    if (!judged_.contains(threat)) {
        judged_.insert(threat);
        if (slip_(random_)) missed_.insert(threat);
    }
    return missed_.contains(threat);
}

void Autopilot::play(HelloWorld& game) {
    if (game.bJumping || game.bStopped || game.bPaused || game.bBoosting || !game.bCanTap) return;
    const Sprite& runner = *game.runner;
    const Vec2 rp = runner.position();
    const Size rs = runner.contentSize();
    const float top = rp.y + rs.height / 2, bottom = top - rs.height;
    const auto fall = static_cast<float>(0.1 * ParallaxScroller::kVelocityFactor * game.fSpeed *
                                         Director::instance().animationInterval());
    const int wall = wallOfRunnerTag(runner.tag());
    const int other = 1 - wall;

    std::unordered_set<const void*> threats;
    // Frames in which standing on a wall means a hit, as windows from now.
    auto hutDanger = [&](int onWall, double from, double to, bool judge) {
        for (const RefPtr<Sprite>& hut : game.huts) {
            if (hut->tag() != onWall) continue;
            const float h = hut->contentSize().height;
            const Window w = fallWindow(hut->position().y, bottom + 10 - h / 2, top - 130 + h / 2, fall);
            if (!w.overlaps(from, to)) continue;
            if (judge) {
                threats.insert(hut.get());
                if (slips(hut.get())) continue;
            }
            return true;
        }
        return false;
    };
    // A blade, or an enemy about to throw one, aimed at a wall makes it unsafe until the
    // blade has passed below the runner.
    const Node* bladeSource = game.enemy ? static_cast<const Node*>(game.enemy) : game.blade;
    const int bladeTag = game.blade ? game.blade->tag() : (game.enemy ? game.enemy->tag() : -1);
    const bool bladePending = bladeSource && (!game.blade || game.blade->position().y > rp.y);
    auto bladeDanger = [&](int onWall, bool judge) {
        if (!bladePending || wallOfRunnerTag(bladeTag) != onWall) return false;
        if (judge) {
            threats.insert(bladeSource);
            if (slips(bladeSource)) return false;
        }
        return true;
    };

    const bool stayHut = hutDanger(wall, 0, kHutMargin, true);
    const bool stayBlade = bladeDanger(wall, true);
    const bool landSafe = !hutDanger(other, kAirFrames, kAirFrames + kLandingSafe, false) && !bladeDanger(other, false);

    // Stars on a wall carry the tag of a runner there, extra lives the other one.
    auto pickupWithin = [&](int onWall, double from, double to) {
        auto any = [&](const HelloWorld::SpriteList& list, int tag, float reach) {
            for (const RefPtr<Sprite>& item : list) {
                if (item->tag() != tag) continue;
                const float high = rp.y + item->contentSize().height - reach;
                if (fallWindow(item->position().y, rp.y - rs.height, high, fall).overlaps(from, to)) return true;
            }
            return false;
        };
        return any(game.stars, 1 - onWall, 0) || any(game.lifePickups, onWall, 60);
    };

    bool leap = false;
    if (stayHut || stayBlade) {
        // Even an unsafe landing beats a hit now, and a blade ends the run.
        leap = landSafe || stayBlade || !hutDanger(other, kAirFrames, kAirFrames, false);
    } else {
        leap = landSafe && !hutDanger(other, kAirFrames, kAirFrames + kPickupHorizon, false) &&
               pickupWithin(other, kAirFrames, kAirFrames + kPickupHorizon) &&
               !pickupWithin(wall, 0, kAirFrames + kPickupHorizon);
    }
    // Judgements of threats that are gone are forgotten: their addresses may come back.
    std::erase_if(judged_, [&](const void* t) { return !threats.contains(t); });
    std::erase_if(missed_, [&](const void* t) { return !threats.contains(t); });
    if (leap) {
        driver::touchBegin(kLeapPoint);
        driver::touchEnd(kLeapPoint);
    }
}

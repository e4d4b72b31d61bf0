// What the runner meets in the shaft: the spawners of stars, huts, extra lives and the enemy
// with its blade, the per-frame contact pass with the height count, the death and the boost.
// Member operations of the game scene.
#include <cstdint>
#include <string>

#include "engine/actions/CallFunc.h"
#include "engine/actions/Composite.h"
#include "engine/actions/Motion.h"
#include "engine/platform/Random.h"
#include "game/gameplay/HelloWorld.h"
#include "game/gameplay/ParallaxScroller.h"

using namespace engine;

namespace {
// Timed spawners drop stars, huts and lives into the scroller and send in an enemy that throws a
// blade; movecoin then tests them against the runner after each move of the world. A hit goes
// through runnerHit to menkill, which either has the runner revived by homeCallback or ends the
// run. The third star of a streak starts the chain swapdone3, stopfastrunning, swapdone4. Tags
// decide who meets whom: the runner carries 1 on the left wall and 0 on the right. Contacts are
// off while bStopped or bJumping is set.
constexpr std::size_t kMostStars = 5;
constexpr int kStreak = 3;
constexpr float kBoostSpeed = 1500;
constexpr float kRunSpeed = 250;
constexpr float kBoostMove = 0.15f;

unsigned bitOf(std::uint32_t r) { return r & 1u; }

// The node's box from its position (its centre) and its unscaled content size.
struct Box {
    float top, bottom, left, right;
    explicit Box(const Node* n) {
        const Vec2 p = n->position();
        const Size s = n->contentSize();
        top = p.y + s.height / 2;
        bottom = top - s.height;
        left = p.x - s.width / 2;
        right = left + s.width;
    }
};
}  // namespace

// Makes the object a child of scroller and also enters it in plainChildren; removeFromWorld undoes
// both. The caller must add it to its own list, where movecoin looks for contacts and for objects
// that have left at the bottom.
Sprite* HelloWorld::addFalling(float x, float y, const std::string& file, int tag) {
    Sprite* object = addGraphics(x, y, file.c_str(), scroller);
    scroller->plainChildren.emplace_back(object);
    object->setTag(tag);
    return object;
}

// ---- spawners

void HelloWorld::Movediceupside(float) {
    if (bStopped || bPaused) return;
    if (stars.size() >= kMostStars) return;
    const unsigned b = bitOf(Random::instance().next());
    // Bit 1 means the left wall and tag 1, the tag of a runner there, so equal tags count as
    // contact.
    const float x = b == 1 ? 110 : 590;
    Sprite* star = addFalling(x, -100, starImage(), static_cast<int>(b));
    star->setScale(0.8f);
    stars.emplace_back(star);
}

void HelloWorld::addhouse(float) {
    if (bStopped || bPaused) return;
    const unsigned b = bitOf(Random::instance().next());
    // Here tag 0 is the left wall, the reverse of the runner's tags, so a hut threatens a runner
    // whose tag differs.
    const float x = b == 0 ? 0.0f : static_cast<float>(nWidth - 176);
    huts.emplace_back(addFalling(x, -200, hutNames[b], static_cast<int>(b)));
}

void HelloWorld::addLife(float) {
    // Drawn before the checks, so a call uses up a random number even while stopped or paused.
    // Remainders 4 to 6 skip the spawn, about 3 calls in 10.
    const std::uint32_t r = Random::instance().next() % 10;
    if (bStopped || (r >= 4 && r <= 6) || bPaused) return;
    const unsigned b = bitOf(Random::instance().next());
    const float x = b == 1 ? 590 : 110;
    Sprite* life = addFalling(x, -100, "life.png", static_cast<int>(b));
    life->setScale(0.55f);
    lifePickups.emplace_back(life);
}

// Starts a chain of about 1.8 seconds: the enemy has arrived at 0.8, throws at 1.0 and turns back
// at 1.5, and the blade ends its flight at 1.8. init repeats this at 8 seconds, which leaves time
// for both pointers to be null again.
void HelloWorld::addBlade(float) {
    if (bStopped || bPaused) return;
    nEnemySide = static_cast<int>(bitOf(Random::instance().next()));
    const float x = nEnemySide == 1 ? 547 : 68;
    enemy = addGraphics(x, -100, enemyFrames[0].c_str(), nullptr);
    enemy->setScale(0.7f);
    enemy->setTag(nEnemySide);
    if (nEnemySide == 0) {
        enemy->setRotation(90);
    } else {
        enemy->setRotation(-90);
        enemy->setFlippedX(true);
    }
    enemy->runAction(MoveTo::create(0.8f, Vec2(enemy->position().x, static_cast<float>(nHeight - 200))));
    scheduleOnce([this](float dt) { moveblade(dt); }, 1.0f, "moveblade");
}

void HelloWorld::moveblade(float) {
    // The enemy leaves only after this step, so it is there; a scene torn down meanwhile
    // has no timers left to get here.
    if (!enemy) return;
    const float targetX = nEnemySide == 1 ? -50 : 850;
    const char* file = Random::instance().next() % 10 <= 5 ? "blade.png" : "blade1.png";
    const Vec2 from = enemy->position();
    // addGraphics counts y from the top, position() from the bottom. With a height of 1280 and the
    // enemy at 1080, the blade starts at 120 from the top.
    blade = addGraphics(from.x, static_cast<float>(nHeight) - from.y - 80, file, nullptr);
    blade->setScale(0.45f);
    // An enemy on the right has tag 1 and throws to the left, where the runner's tag is 1 too, so
    // equal tags mean the blade is aimed at the runner.
    blade->setTag(enemy->tag());
    blade->runAction(RepeatForever::create(RotateBy::create(0.22f, 360)));
    blade->runAction(Sequence::create({MoveTo::create(0.8f, Vec2(targetX, static_cast<float>(nRunnerY - 200))),
                                       CallFuncN::create([this](Node* node) { swapdone6(node); })}));
    scheduleOnce([this](float dt) { backman(dt); }, 0.5f, "backman");
}

void HelloWorld::backman(float) {
    if (!enemy) return;
    const float x = enemy->tag() == 1 ? 860 : -50;
    enemy->runAction(Sequence::create({MoveTo::create(0.2f, Vec2(x, enemy->position().y)),
                                       CallFuncN::create([this](Node* node) { menmovedone(node); })}));
}

void HelloWorld::swapdone6(Node* node) {
    node->removeFromParent();
    // The test keeps a late callback from clearing a pointer that already belongs to a newer
    // blade.
    if (node == blade) blade = nullptr;
}

void HelloWorld::menmovedone(Node* node) {
    node->removeFromParent();
    if (node == enemy) enemy = nullptr;
}

// ---- contacts and height

void HelloWorld::movecoin(float) {
    if (bStopped) return;
    const Box r(runner);
    const Vec2 rp = runner->position();
    const float rh = runner->contentSize().height;

    // Runs backwards so that erasing an entry does not shift those still to be visited.
    for (std::size_t i = huts.size(); i-- > 0;) {
        const Sprite* hut = huts[i].get();
        if (hut->position().y < 0) {
            removeFromWorld(huts, i);
            continue;
        }
        if (bJumping || hut->tag() == runner->tag()) continue;
        const Box h(hut);
        // The boxes must overlap deeply in height: with the runner's top at 500, a hut bottom at
        // 370 does not count yet (370 + 130 = 500), at 369 it does. Sideways the hut is widened by
        // 130 on both sides.
        if (h.bottom + 130 < r.top && h.top > r.bottom + 10 && r.left < h.right + 130 && r.right > h.left - 130) {
            runnerHit();
            return;
        }
    }

    ++nScore;
    showScore();

    for (std::size_t i = stars.size(); i-- > 0;) {
        const Sprite* star = stars[i].get();
        const Vec2 tp = star->position();
        if (tp.y < 0) {
            removeFromWorld(stars, i);
            hideStarIcons();
            // A star lost on either wall breaks the streak, so a boost takes three stars with none
            // missed in between.
            nStarsCollected = 0;
            continue;
        }
        if (bJumping || star->tag() != runner->tag()) continue;
        if (!(tp.y > rp.y - rh && tp.y - star->contentSize().height < rp.y)) continue;
        removeFromWorld(stars, i);
        // The index stays within 0 to 2, because the count returns to 0 on reaching kStreak.
        starIcons[static_cast<std::size_t>(nStarsCollected)]->sprite->setVisible(true);
        if (++nStarsCollected == kStreak) {
            bBoosting = true;
            runner->runAction(Sequence::create({MoveTo::create(kBoostMove, Vec2(400, rp.y)),
                                                CallFuncN::create([this](Node* node) { swapdone3(node); })}));
            hideStarIcons();
            nStarsCollected = 0;
        }
    }

    for (std::size_t i = lifePickups.size(); i-- > 0;) {
        const Sprite* life = lifePickups[i].get();
        const Vec2 lp = life->position();
        if (lp.y < 0) {
            removeFromWorld(lifePickups, i);
            continue;
        }
        if (bJumping || life->tag() == runner->tag()) continue;
        if (!(lp.y - life->contentSize().height + 60 < rp.y && lp.y > rp.y - rh)) continue;
        removeFromWorld(lifePickups, i);
        ++nLives;
        showLives();
    }

    if (blade && !bJumping && blade->tag() == runner->tag() && rp.y < blade->position().y &&
        blade->position().y < rp.y + rh) {
        // Spare lives are wiped first, so menkill finds 0 and ends the run however many were
        // collected.
        nLives = 0;
        runnerHit();
    }
}

void HelloWorld::runnerHit() {
    bStopped = true;
    nFrameIndex = 0;
    // A negative speed makes update2 scroll the world backwards, carrying the hut off the runner
    // until homeCallback or showplaybutton sets a new speed.
    fSpeed = -kRunSpeed;
    renewUpdate();
    scheduleOnce([this](float dt) { menkill(dt); }, 0, "menkill");
}

// ---- death

void HelloWorld::menkill(float) {
    runner->runAction(MoveTo::create(0.3f, Vec2(400, runner->position().y)));
    nFrameIndex = 0;
    const int spare = nLives;
    // With 1 spare life this gives 0 and a revival after 1.5 seconds; with none it gives -1, the
    // run ends after 1 second, and the clamp below makes the label show 0.
    nLives = spare - 1;
    if (spare < 1) {
        scheduleOnce([this](float dt) { showplaybutton(dt); }, 1.0f, "showplaybutton");
    } else {
        scheduleOnce([this](float dt) { homeCallback(dt); }, 1.5f, "homeCallback");
    }
    if (nLives < 0) nLives = 0;
    showLives();
}

// ---- boost

void HelloWorld::swapdone3(Node*) {
    // A runner hit on its way to the middle has no boost: the hit ends it here.
    if (bStopped) {
        bBoosting = false;
        return;
    }
    fSpeed = kBoostSpeed;
    nBoostPulse = 0;
    // Keeps contacts off for the whole boost, until swapdone4 has the runner back on a wall.
    bJumping = true;
    bBoosting = true;
    const Vec2 rp = runner->position();
    boostFlame = addGraphics(rp.x - 14, static_cast<float>(nHeight) - rp.y - 20, "boost.png", nullptr);
    boostFlame->setAnchorPoint(Vec2(0.5f, 1.0f));
    boostFlame->setLocalZOrder(1);
    renewUpdate();
    scheduleOnce([this](float dt) { stopfastrunning(dt); }, 2.0f, "stopfastrunning");
}

void HelloWorld::stopfastrunning(float) {
    fSpeed = kRunSpeed;
    // Not drawn here; the next movecoin shows it with its own count.
    nScore += 500;
    if (boostFlame) {
        boostFlame->setVisible(false);
        boostFlame->removeFromParent();
        boostFlame = nullptr;
    }
    renewUpdate();
    runner->runAction(Sequence::create({MoveTo::create(kBoostMove, Vec2(135, runner->position().y)),
                                        CallFuncN::create([this](Node* node) { swapdone4(node); })}));
}

void HelloWorld::swapdone4(Node*) {
    // The new runner needs its wall and tag before the flags below let contacts and leaps in
    // again.
    drawmen();
    bJumping = false;
    bBoosting = false;
}

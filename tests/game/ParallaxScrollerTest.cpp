// The scroller of the shaft: the chain layout, one frame of movement for strips and falling
// objects, wrapping by one chain length after a strip has wholly left the window, and the
// strict edges.
#include <gtest/gtest.h>

#include "engine/base/Ref.h"
#include "engine/nodes/Sprite.h"
#include "game/GameFixture.h"
#include "game/gameplay/ParallaxScroller.h"

using engine::RefPtr;
using engine::Size;
using engine::Sprite;
using engine::Vec2;

namespace {

class ParallaxScrollerTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        scroller = ParallaxScroller::create();
        ASSERT_TRUE(scroller->init());
    }

    // Two strips of the shaft chained as the game scene does it.
    void addShaft() {
        a = Sprite::create("zorbopath.png");
        b = Sprite::create("zorbopath.png");
        h = a->contentSize().height;
        ASSERT_GT(h, 0);
        scroller->addInfiniteScrollXWithZ1(1, Vec2(0.2f, 0.1f), Vec2(0, 0), a, b);
    }

    RefPtr<ParallaxScroller> scroller;
    Sprite* a = nullptr;
    Sprite* b = nullptr;
    float h = 0;
};

TEST_F(ParallaxScrollerTest, InitialisedScrollerSpansTheWindowFromItsCorner) {
    EXPECT_EQ(scroller->range, Size(800, 1280));
    EXPECT_EQ(scroller->anchorPoint(), Vec2(0, 0));
    EXPECT_TRUE(scroller->scrollEntries.empty());
    EXPECT_TRUE(scroller->plainChildren.empty());
}

TEST_F(ParallaxScrollerTest, TwoStripsChainUpwardOverlappingByOneUnit) {
    addShaft();
    ASSERT_EQ(scroller->scrollEntries.size(), 2u);
    EXPECT_EQ(a->position(), Vec2(0, 0));
    EXPECT_EQ(b->position(), Vec2(0, h - 1));
    for (Sprite* strip : {a, b}) {
        EXPECT_EQ(strip->anchorPoint(), Vec2(0, 0));
        EXPECT_EQ(strip->localZOrder(), 1);
        EXPECT_EQ(strip->parent(), scroller.get());
    }
    const ScrollEntry& first = *scroller->scrollEntries[0];
    EXPECT_EQ(first.getTheChild(), a);
    EXPECT_EQ(scroller->scrollEntries[1]->getTheChild(), b);
    EXPECT_EQ(first.getScrollOffset(), Vec2(2 * a->contentSize().width, 2 * h - 2));
    EXPECT_EQ(first.getRatio(), Vec2(0.2f, 0.1f));
    EXPECT_EQ(first.getRelVelocity(), Vec2(0, 0));
    EXPECT_EQ(first.getOrigPosition(), Vec2(0, 0));
    EXPECT_EQ(scroller->scrollEntries[1]->getOrigPosition(), Vec2(0, h - 1));
}

TEST_F(ParallaxScrollerTest, AnEmptyListAddsNothing) {
    scroller->addInfiniteScrollWithObjects({}, 1, Vec2(1, 1), Vec2(0, 0), Vec2(0, 1), Vec2(0, 0), Vec2(-1, -1));
    EXPECT_TRUE(scroller->scrollEntries.empty());
    EXPECT_EQ(scroller->childCount(), 0u);
}

TEST_F(ParallaxScrollerTest, ZeroVelocityOrTimeMovesNothing) {
    addShaft();
    Sprite* star = Sprite::create("star.png");
    star->setPosition(150, -30);
    scroller->addChild(star);
    scroller->plainChildren.emplace_back(star);
    for (const auto& [velocity, dt] : {std::pair{Vec2(0, 0), 1.0f / 60}, std::pair{Vec2(0, -250), 0.0f}}) {
        scroller->updateWithVelocity(velocity, dt);
        EXPECT_EQ(a->position(), Vec2(0, 0));
        EXPECT_EQ(b->position(), Vec2(0, h - 1));
        EXPECT_EQ(star->position(), Vec2(150, -30));
    }
}

TEST_F(ParallaxScrollerTest, StripsAndObjectsFallTogetherAndOnlyStripsWrap) {
    addShaft();
    Sprite* hut = Sprite::create("hut1.png");
    hut->setPosition(88, 300);
    scroller->addChild(hut);
    scroller->plainChildren.emplace_back(hut);

    // 3.2 × speed × dt a frame: 400 units at speed 250 over half a second.
    scroller->updateWithVelocity(Vec2(0, -250), 0.5f);
    EXPECT_FLOAT_EQ(a->position().y, -400);
    EXPECT_FLOAT_EQ(b->position().y, h - 1 - 400);
    EXPECT_FLOAT_EQ(hut->position().y, -100);
    EXPECT_FLOAT_EQ(hut->position().x, 88);

    // The lower strip wraps once its top edge has passed below 0, by one chain length, so
    // the two keep their overlap; the hut keeps falling below the screen.
    const int steps = static_cast<int>(h / 400) + 2;
    for (int i = 0; i < steps; ++i) scroller->updateWithVelocity(Vec2(0, -250), 0.5f);
    const float fallen = -400.0f * static_cast<float>(steps + 1);
    EXPECT_FLOAT_EQ(a->position().y, fallen + 2 * h - 2);
    EXPECT_FLOAT_EQ(b->position().y, h - 1 + fallen);
    EXPECT_FLOAT_EQ(a->position().y - b->position().y, h - 1);
    EXPECT_FLOAT_EQ(hut->position().y, 300 + fallen);
}

TEST_F(ParallaxScrollerTest, EdgesExactlyOnTheRangeStayInPlace) {
    addShaft();
    // Put the lower strip's top edge 400 above 0: one move of 400 brings it exactly to 0.
    a->setPosition(0, 400 - h);
    scroller->updateWithVelocity(Vec2(0, -250), 0.5f);
    EXPECT_FLOAT_EQ(a->position().y, -h);
    // One unit further is below 0: it wraps.
    a->setPosition(0, 399 - h);
    scroller->updateWithVelocity(Vec2(0, -250), 0.5f);
    EXPECT_FLOAT_EQ(a->position().y, -h - 1 + 2 * h - 2);
}

TEST_F(ParallaxScrollerTest, MovingUpOrSidewaysWrapsTheOtherWay) {
    Sprite* strip = Sprite::create("star.png");
    const Size size = strip->contentSize();
    scroller->addChild(strip, 0, Vec2(1, 1), Vec2(0, 0), Vec2(-500, -700), Vec2(0, 0));
    // Upward past the top of the range: down by |offset.y|.
    strip->setPosition(0, 1280);
    scroller->updateWithVelocity(Vec2(0, 1.0f / 32), 1);
    EXPECT_FLOAT_EQ(strip->position().y, 1281 - 700);
    // Leftward until the right edge is below 0: right by |offset.x|.
    strip->setPosition(-size.width, 0);
    scroller->updateWithVelocity(Vec2(-1.0f / 32, 0), 1);
    EXPECT_FLOAT_EQ(strip->position().x, -size.width - 1 + 500);
    // Rightward past the range's width: left by |offset.x|; the strip's own velocity adds.
    strip->setPosition(800, 0);
    scroller->scrollEntries.back()->setRelVelocity(Vec2(1.0f / 32, 0));
    scroller->updateWithVelocity(Vec2(0, 0), 1);
    EXPECT_FLOAT_EQ(strip->position().x, 801 - 500);
}

}  // namespace

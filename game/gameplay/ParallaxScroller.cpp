// The endless shaft and the falling objects of the game world.
#include "game/gameplay/ParallaxScroller.h"

#include <cmath>

#include "engine/app/Director.h"

using namespace engine;

// ---- ScrollEntry

ScrollEntry* ScrollEntry::scrollWithNode(Node* node, Vec2 ratio, Vec2 pos, Vec2 offset, Vec2 relVelocity) {
    ScrollEntry* entry = createInitialised<ScrollEntry>();
    if (entry) entry->initWithNode(node, ratio, pos, offset, relVelocity);
    return entry;
}

// Zeroes the movement values, so it has to run before initWithNode; run afterwards, it would wipe
// the ratio, offset and velocity stored there and the strip would stand still.
bool ScrollEntry::init() {
    if (!Layer::init()) return false;
    relVelocity = Vec2();
    scrollOffset = Vec2();
    setPosition(0, 0);
    ratio = Vec2();
    return true;
}

void ScrollEntry::initWithNode(Node* node, Vec2 ratio_, Vec2 pos, Vec2 offset, Vec2 relVelocity_) {
    ratio = ratio_;
    scrollOffset = offset;
    relVelocity = relVelocity_;
    origPosition = pos;
    node->setPosition(pos);
    // With the anchor at the bottom-left corner the child's position is its low edge, which lets
    // updateWithVelocity find the high edge by adding the content size.
    node->setAnchorPoint(Vec2(0, 0));
    theChild = node;
}

ScrollEntry::~ScrollEntry() = default;

// ---- ParallaxScroller

ParallaxScroller* ParallaxScroller::create() {
    // Until init() has run, range has not been taken from the design size, and updateWithVelocity
    // tests the strips against it.
    auto* scroller = new ParallaxScroller();
    scroller->autorelease();
    return scroller;
}

bool ParallaxScroller::init() {
    if (!Layer::init()) return false;
    scrollEntries.clear();
    range = Director::instance().designSize();
    setAnchorPoint(Vec2(0, 0));
    return true;
}

ParallaxScroller::~ParallaxScroller() = default;

void ParallaxScroller::addChild(Sprite* sprite, int z, Vec2 ratio, Vec2 pos, Vec2 offset, Vec2 relVelocity) {
    if (!sprite) return;
    sprite->setAnchorPoint(Vec2(0, 0));
    ScrollEntry* entry = ScrollEntry::scrollWithNode(sprite, ratio, pos, offset, relVelocity);
    if (entry) scrollEntries.emplace_back(entry);
    // The entry holds only a bare pointer to the sprite, so it relies on the sprite staying a
    // child of this node.
    Node::addChild(sprite, z);
}

void ParallaxScroller::addInfiniteScrollWithObjects(const std::vector<Sprite*>& objects, int z, Vec2 ratio, Vec2 pos,
                                                    Vec2 dir, Vec2 relVelocity, Vec2 gap) {
    // First pass: the length of the whole chain. Two strips 800 high with dir (0, 1) and gap -1
    // give total.y = 2 × 799 = 1598. Null objects take no space in either pass.
    Vec2 total;
    for (const Sprite* object : objects) {
        if (!object) continue;
        total.x += object->contentSize().width + dir.x * gap.x;
        total.y += object->contentSize().height + dir.y * gap.y;
    }
    Vec2 p = pos;
    for (Sprite* object : objects) {
        if (!object) continue;
        // The sizes are read before addChild, which keeps them but moves the anchor.
        const Size size = object->contentSize();
        // Each strip jumps by the whole chain, not by its own height. With the 800-high pair, a
        // lower strip at -801 wraps to 797 while the other spans -2 to 798, so the overlap of one
        // unit survives the wrap.
        addChild(object, z, ratio, p, total, relVelocity);
        p.x += dir.x * (size.width + gap.x);
        p.y += dir.y * (size.height + gap.y);
    }
}

void ParallaxScroller::addInfiniteScrollXWithZ1(int z, Vec2 ratio, Vec2 pos, Sprite* spriteA, Sprite* spriteB) {
    addInfiniteScrollWithObjects({spriteA, spriteB}, z, ratio, pos, Vec2(0, 1), Vec2(0, 0), Vec2(-1, -1));
}

namespace {
// The jump of a strip that has left the range along one axis: +length when it went out on
// the low side moving down, -length when it went out on the high side moving up, else 0.
float wrapShift(float delta, float low, float high, float limit, float length) {
    // A strip that did not move never wraps, and one that just touches the edge (high equal to 0)
    // stays. At most one chain length is applied per call.
    if (delta < 0 && high < 0) return std::fabs(length);
    if (delta > 0 && low > limit) return -std::fabs(length);
    return 0;
}
}  // namespace

void ParallaxScroller::updateWithVelocity(Vec2 velocity, float dt) {
    const Vec2 v = velocity * kVelocityFactor;
    // Falling objects move only vertically, by a tenth of the scaled velocity: -100 over 0.02 s
    // gives 0.1 × -3200 × 0.02 = -6.4. A strip keeps level with them when its ratio.y is 0.1 and
    // its relVelocity.y is 0.
    const float fall = 0.1f * v.y * dt;
    for (const RefPtr<Node>& object : plainChildren) {
        const Vec2 p = object->position();
        object->setPosition(p.x, p.y + fall);
    }
    for (const RefPtr<ScrollEntry>& entry : scrollEntries) {
        Node* child = entry->getTheChild();
        if (!child) continue;
        const Vec2 ratio = entry->getRatio();
        const Vec2 rel = entry->getRelVelocity();
        const Vec2 delta{ratio.x * (v.x + kVelocityFactor * rel.x) * dt,
                         ratio.y * (v.y + kVelocityFactor * rel.y) * dt};
        Vec2 p = child->position() + delta;
        const Size size = child->contentSize();
        const Vec2 offset = entry->getScrollOffset();
        // The wrap is tested on the already moved position, so a strip that leaves in this frame
        // is put back before setPosition.
        p.x += wrapShift(delta.x, p.x, p.x + size.width, range.width, offset.x);
        p.y += wrapShift(delta.y, p.y, p.y + size.height, range.height, offset.y);
        child->setPosition(p);
    }
}

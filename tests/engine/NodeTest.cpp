// The node tree: drawing order, removal with clean-up, lifecycle, transforms, class names.
#include "engine/scene/Node.h"

#include "engine/actions/Motion.h"
#include "engine/nodes/Sprite.h"
#include "tests/support/EngineFixture.h"

using engine::Node;
using engine::Vec2;

namespace zorbolt_test_names {
// A class in a namespace, as the game's are not: the dump still shows the bare name.
struct HelloWorld : Node {};
}  // namespace zorbolt_test_names

namespace {

// Each test builds a small tree with Node::create and reads it back through the public getters.
// The tests about timers, actions and lifecycle also put the tree in a running scene with
// runScene, because their nodes have to enter it, and two of them step time with frames. The class
// itself adds nothing to EngineFixture.
class NodeTest : public EngineFixture {};

Node* tagged(int tag) {
    Node* node = Node::create();
    node->setTag(tag);
    return node;
}

// Reads the tags in the order children() holds them, so one comparison checks both which children
// there are and how they are sorted.
std::vector<int> tagsInOrder(const Node* parent) {
    std::vector<int> tags;
    for (const Node* child : parent->children()) tags.push_back(child->tag());
    return tags;
}

TEST_F(NodeTest, ChildrenAreOrderedByZThenByArrival) {
    Node* parent = Node::create();
    parent->addChild(tagged(1), 0);
    parent->addChild(tagged(2), -1);
    parent->addChild(tagged(3), 0);
    parent->addChild(tagged(4), 1);
    parent->addChild(tagged(5), 0);
    // Node 2 has the lowest z and comes first, 1, 3 and 5 tie at 0 and keep the order they were
    // added in, and 4 with z 1 ends the list.
    EXPECT_EQ(tagsInOrder(parent), (std::vector<int>{2, 1, 3, 5, 4}));

    // Reordering puts the node above the ones it now ties with.
    parent->childByTag(1)->setLocalZOrder(0);
    // Node 1 already had z 0, yet setting it again counts as a new arrival: it goes behind 3 and 5
    // but stays below 4.
    EXPECT_EQ(tagsInOrder(parent), (std::vector<int>{2, 3, 5, 1, 4}));
}

TEST_F(NodeTest, RemovedNodeStopsItsActionsAndTimersAndItsChildrens) {
    Node* parent = Node::create();
    Node* child = Node::create();
    parent->addChild(child);
    runScene({parent});
    int fired = 0;
    parent->schedule([&](float) { ++fired; }, "t", 0);
    child->schedule([&](float) { ++fired; }, "t", 0);
    child->runAction(engine::MoveBy::create(1.0f, Vec2(100, 0)));
    frames(1);
    // An interval of 0 fires once a frame, so one frame gives one call from each of the two
    // timers.
    ASSERT_EQ(fired, 2);

    // Holds a reference of the test's own, so that child can still be read after its parent has
    // left the scene.
    engine::RefPtr<Node> keep(child);
    parent->removeFromParent();
    frames(10);
    EXPECT_EQ(fired, 2);
    EXPECT_EQ(child->runningActionCount(), 0u);
    EXPECT_FALSE(child->isScheduled("t"));
    // The move ran for a frame before the removal, so the position need not be 0. Two later
    // readings are compared instead.
    const float x = child->position().x;
    frames(10);
    EXPECT_EQ(child->position().x, x);
}

TEST_F(NodeTest, RemovalWithoutCleanupKeepsTimersForWhenTheNodeReturns) {
    Node* node = Node::create();
    engine::Scene* scene = runScene({node});
    engine::RefPtr<Node> keep(node);
    int fired = 0;
    node->schedule([&](float) { ++fired; }, "t", 0);
    // Passing false skips the clean-up that the plain call does in the test above, so the timer
    // stays registered but idle.
    node->removeFromParent(false);
    frames(3);
    EXPECT_EQ(fired, 0);  // out of the scene: suspended
    scene->addChild(node);
    frames(3);
    // Only the three frames after the return count. The three missed outside the scene are not
    // made up.
    EXPECT_EQ(fired, 3);
}

TEST_F(NodeTest, LifecycleFollowsTheRunningTree) {
    // Calls Node's handler first in each override and then logs, so an entry means that the base
    // class has already done its part.
    struct Probe : Node {
        std::vector<std::string>* log;
        explicit Probe(std::vector<std::string>* l) : log(l) {}
        void onEnter() override { Node::onEnter(); log->push_back("enter"); }
        void onEnterTransitionDidFinish() override { Node::onEnterTransitionDidFinish(); log->push_back("entered"); }
        void onExitTransitionDidStart() override { Node::onExitTransitionDidStart(); log->push_back("leaving"); }
        void onExit() override { Node::onExit(); log->push_back("exit"); }
    };
    std::vector<std::string> log;
    engine::Scene* scene = runScene();
    // Node::create() would give a plain Node, so the probe is made with new and handed to the
    // autorelease pool by hand.
    auto* probe = new Probe(&log);
    probe->autorelease();
    scene->addChild(probe);
    EXPECT_TRUE(probe->isRunning());
    probe->removeFromParent();
    // No frame is stepped after the probe is added, so all four calls must come from within
    // addChild and removeFromParent.
    EXPECT_EQ(log, (std::vector<std::string>{"enter", "entered", "leaving", "exit"}));
}

TEST_F(NodeTest, TransformsComposeAnchorScaleRotationAndParents) {
    Node* parent = Node::create();
    parent->setPosition(100, 200);
    parent->setScale(2);
    Node* child = Node::create();
    child->setContentSize({100, 50});
    child->setAnchorPoint({0.5f, 0.5f});
    child->setPosition(10, 10);
    parent->addChild(child);

    const engine::Rect local = child->boundingBox();
    // The anchor lies at (50, 25) in the 100 by 50 box, so its corner is at 10 - 50 = -40 and 10 -
    // 25 = -15 in the parent.
    EXPECT_FLOAT_EQ(local.minX(), -40);
    EXPECT_FLOAT_EQ(local.minY(), -15);
    const engine::Rect world = child->worldBoundingBox();
    // The parent doubles and then shifts: 100 + 2 * -40 = 20, and the top edge at 35 becomes 200 +
    // 2 * 35 = 270.
    EXPECT_FLOAT_EQ(world.minX(), 20);
    EXPECT_FLOAT_EQ(world.maxY(), 270);

    // 90 degrees clockwise on screen: the node's right edge points down.
    child->setRotation(90);
    const Vec2 right = child->convertToWorldSpace({100, 25});
    const Vec2 centre = child->convertToWorldSpace({50, 25});
    EXPECT_NEAR(right.x - centre.x, 0, 1e-3);
    // The two points are 50 apart in the node and 100 apart in the world because of the parent's
    // scale. The sign is negative because y grows upwards.
    EXPECT_NEAR(right.y - centre.y, -100, 1e-3);
    const Vec2 back = child->convertToNodeSpace(right);
    EXPECT_NEAR(back.x, 100, 1e-3);
    EXPECT_NEAR(back.y, 25, 1e-3);
}

TEST_F(NodeTest, TypeNameIsTheBareMostSpecificClass) {
    EXPECT_EQ(Node::create()->typeName(), "Node");
    EXPECT_EQ(engine::Sprite::create("none.png")->typeName(), "Sprite");
    zorbolt_test_names::HelloWorld game;
    EXPECT_EQ(game.typeName(), "HelloWorld");
}

TEST_F(NodeTest, AddingItselfOrAnAncestorIsRefused) {
    Node* parent = Node::create();
    Node* child = Node::create();
    parent->addChild(child);
    // The parent would become its own grandchild here, and its own child in the next call. Both
    // calls must leave the tree as it was.
    child->addChild(parent);
    parent->addChild(parent);
    EXPECT_EQ(parent->parent(), nullptr);
    EXPECT_EQ(child->childCount(), 0u);
}

}  // namespace

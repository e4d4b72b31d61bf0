// The notification hub: synchronous delivery in registration order, one registration per
// observer and name, changes made by observers during a post, and the journal of posts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/Values.h"
#include "engine/platform/Journal.h"
#include "engine/platform/NotificationHub.h"

namespace engine {
namespace {

// Runs handlers through the shared hub and compares the ids they leave in `calls` with the order
// expected. The hub knows an observer by its address alone, so the three ints of `observers` serve
// as observers and their values don't matter. `record` builds a handler that appends its id, which
// turns delivery order into a plain vector comparison. The hub and the journal outlive each test,
// so `TearDown` has to undo the registrations and switch the journal off again.
class HubTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Taken by reference, `&o` is the address that was registered; a copy would have another
        // address and remove nothing. The handlers capture the fixture, so none may stay in the
        // hub after it is gone.
        for (const int& o : observers) hub.removeAllObservers(&o);
        Journal::instance().setEnabled(false);
        Journal::instance().clear();
    }
    // A handler that records which observer ran.
    NotificationHub::Handler record(int id) {
        return [this, id](Ref*) { calls.push_back(id); };
    }
    NotificationHub& hub = NotificationHub::instance();
    int observers[3] = {0, 1, 2};
    std::vector<int> calls;
};

TEST_F(HubTest, DeliversSynchronouslyInOrderOncePerRegistration) {
    // Observer 1 registers first, so registration order differs from array order and the expected
    // {1, 0} can't come from sorting by address.
    hub.addObserver(&observers[1], "ev", record(1));
    hub.addObserver(&observers[0], "ev", record(0));
    hub.addObserver(&observers[1], "ev", record(99));  // the same observer and name again: ignored
    hub.addObserver(&observers[1], "other", record(2));
    // Four calls, three registrations: the repeat adds none and doesn't replace the first handler
    // either, as 99 never turns up in `calls`.
    EXPECT_EQ(hub.observerCount(), 3u);
    hub.post("ev");
    EXPECT_EQ(calls, (std::vector<int>{1, 0}));

    // Removes one pair of observer and name. Observer 1 keeps "other", so the two posts add 0 and
    // then 2.
    hub.removeObserver(&observers[1], "ev");
    hub.post("ev");
    hub.post("other");
    EXPECT_EQ(calls, (std::vector<int>{1, 0, 0, 2}));
    hub.removeAllObservers(&observers[1]);
    EXPECT_EQ(hub.observerCount(), 1u);
}

TEST_F(HubTest, ObserversChangingTheHubDuringAPost) {
    // 0 removes 1 (not called any more) and itself, and adds 2 (waits for the next post).
    hub.addObserver(&observers[0], "ev", [this](Ref*) {
        calls.push_back(0);
        hub.removeObserver(&observers[1], "ev");
        hub.removeObserver(&observers[0], "ev");
        hub.addObserver(&observers[2], "ev", record(2));
    });
    hub.addObserver(&observers[1], "ev", record(1));
    hub.post("ev");
    EXPECT_EQ(calls, (std::vector<int>{0}));
    // By now observer 2 holds the only registration, so this post adds just the 2.
    hub.post("ev");
    EXPECT_EQ(calls, (std::vector<int>{0, 2}));
    EXPECT_EQ(hub.observerCount(), 1u);
}

TEST_F(HubTest, ObserverReRegisteredDuringAPostWaitsAndNestedPostsWork) {
    // The first post runs 0, whose nested post of "inner" runs 1 before the outer post returns.
    // The new handler, 10, is not called by the post that was under way when it was added, only by
    // the second one, giving {0, 1, 10}.
    hub.addObserver(&observers[0], "ev", [this](Ref*) {
        calls.push_back(0);
        hub.removeObserver(&observers[0], "ev");
        hub.addObserver(&observers[0], "ev", record(10));
        hub.post("inner");
    });
    hub.addObserver(&observers[1], "inner", record(1));
    hub.post("ev");
    hub.post("ev");
    EXPECT_EQ(calls, (std::vector<int>{0, 1, 10}));
}

TEST_F(HubTest, PostsAreJournaledWithTheTextPayloadOrNull) {
    Journal::instance().clear();
    Journal::instance().setEnabled(true);
    std::string seen;
    // The cast holds only because the one post under this name carries a Text.
    hub.addObserver(&observers[0], "httpresponse", [&](Ref* payload) { seen = static_cast<Text*>(payload)->str(); });
    RefPtr<Text> text(Text::create(R"({"command":"login"})"));
    hub.post("httpresponse", text.get());
    hub.post("plain");
    // A List is a payload but not text, so it is journaled as null, just like a post without a
    // payload.
    RefPtr<List> list(List::create());
    hub.post("list", list.get());
    EXPECT_EQ(seen, R"({"command":"login"})");
    const auto& lines = Journal::instance().lines();
    ASSERT_EQ(lines.size(), 3u);
    // The payload is written as a JSON string, not as a nested object, hence the escaped quotes
    // inside it.
    EXPECT_NE(lines[0].find(R"("kind":"event","name":"httpresponse","payload":"{\"command\":\"login\"}"})"),
              std::string::npos);
    EXPECT_NE(lines[1].find(R"("name":"plain","payload":null})"), std::string::npos);
    EXPECT_NE(lines[2].find(R"("name":"list","payload":null})"), std::string::npos);
    AutoreleasePool::instance().drain();
}

}  // namespace
}  // namespace engine

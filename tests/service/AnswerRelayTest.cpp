// The relay that answers the store's committed batches off the writer: every run handed to it
// is answered, in order, on its own thread, before it goes; a run that throws costs the later
// ones nothing; the answers a run gives to one I/O thread reach it as one task.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "service/http/AnswerBatch.h"
#include "service/http/AnswerRelay.h"

namespace servicetest {
namespace {

TEST(AnswerRelayTest, EveryRunIsAnsweredInOrderOnItsOwnThreadBeforeItGoes) {
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    {
        service::AnswerRelay relay;
        for (int run = 0; run < 200; ++run) {
            relay.hand([&, run] {
                order.push_back(run);
                threads.push_back(std::this_thread::get_id());
            });
        }
    }
    ASSERT_EQ(order.size(), 200u);
    for (int run = 0; run < 200; ++run) EXPECT_EQ(order[run], run);
    for (const auto id : threads) {
        EXPECT_EQ(id, threads.front());
        EXPECT_NE(id, std::this_thread::get_id());
    }
}

TEST(AnswerRelayTest, ARunThatThrowsCostsTheLaterOnesNothing) {
    std::atomic<int> answered{0};
    {
        service::AnswerRelay relay;
        relay.hand([] { throw std::bad_alloc(); });
        relay.hand([&] { ++answered; });
        relay.hand([] { throw std::runtime_error("a fault"); });
        relay.hand([&] { ++answered; });
    }
    EXPECT_EQ(answered, 2);
}

class CountingSink final : public service::AnswerSink {
public:
    explicit CountingSink(std::atomic<int>& sent) : sent_(sent) {}
    void sendAnswer() override { ++sent_; }

private:
    std::atomic<int>& sent_;
};

TEST(AnswerRelayTest, TheAnswersOfARunReachEachIoThreadAsOneTask) {
    boost::asio::io_context first(1);
    boost::asio::io_context second(1);
    std::atomic<int> sent{0};
    std::atomic<int> kept{0};
    {
        service::AnswerRelay relay;
        relay.hand([&] {
            for (auto* context : {&first, &second, &first, &first, &second}) {
                if (service::AnswerBatch::keep(context->get_executor(), std::make_shared<CountingSink>(sent))) ++kept;
            }
        });
    }
    EXPECT_EQ(kept, 5);
    EXPECT_EQ(sent, 0);  // nothing is written off the connections' own threads
    EXPECT_EQ(first.poll(), 1u);
    EXPECT_EQ(second.poll(), 1u);
    EXPECT_EQ(sent, 5);
}

}  // namespace
}  // namespace servicetest

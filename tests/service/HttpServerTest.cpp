// The HTTP server under the service: a handler that throws, before or after answering, or
// answers twice, ends at most its own connection, with one log line, and the server serves on;
// which peers count as trusted proxies; answers given from another thread's batch, small or
// larger than a socket takes at once, arrive whole on a connection that serves on.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>

#include "service/http/AnswerRelay.h"
#include "service/http/ClientAddress.h"
#include "service/http/HttpServer.h"
#include "support/HttpClient.h"

namespace servicetest {
namespace {

TEST(HttpServerTest, AHandlerThatThrowsEndsOnlyItsOwnConnection) {
    std::mutex lock;
    std::vector<std::string> lines;
    service::HttpSettings settings;
    settings.address = "127.0.0.1";
    settings.log = [&](const std::string& line) {
        const std::lock_guard guard(lock);
        lines.push_back(line);
    };
    settings.handle = [](const service::HttpRequest& request, service::Respond respond) {
        if (request.path == "/runtime") throw std::runtime_error("a handler's fault");
        if (request.path == "/alloc") throw std::bad_alloc();
        if (request.path == "/int") throw 7;
        if (request.path == "/twice") respond(service::HttpAnswer{200, "{\"n\":1}"}), respond(service::HttpAnswer{200, "{\"n\":2}"});
        if (request.path == "/after") {
            respond(service::HttpAnswer{200, "{\"n\":1}"});
            throw std::runtime_error("after answering");
        }
        if (request.path == "/fine") respond(service::HttpAnswer{200, "{\"status\":\"success\"}"});
    };
    service::HttpServer server(std::move(settings));
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;

    struct Case {
        const char* path;
        int status;  // 0: the connection closes without an answer
        std::size_t logged;
    };
    // "/after" answers and then throws: whether the answer got out before the connection was
    // closed is a race, and either is right.
    const Case cases[] = {{"/runtime", 500, 1}, {"/alloc", 500, 1}, {"/int", 500, 1}, {"/twice", 200, 0}, {"/after", 0, 1}};
    for (const Case& c : cases) {
        const std::size_t before = lines.size();
        HttpClient client(server.port());
        const HttpResult reply = client.post(c.path, "{}");
        if (c.status != 0) {
            EXPECT_EQ(reply.status, c.status) << c.path;
            EXPECT_EQ(reply.closed, c.status == 500) << c.path;
            // A connection that was answered, and closed if it had to be, serves on.
            EXPECT_TRUE(client.post("/fine", "{}").succeeded()) << c.path;
        }
        if (c.status == 200) {
            EXPECT_EQ(reply.body, "{\"n\":1}") << c.path;
        }
        EXPECT_TRUE(HttpClient(server.port()).post("/fine", "{}").succeeded()) << c.path;
        // The answer may leave before the handler's exception is caught on its thread, so the
        // line may come a moment after the client has its answer.
        const auto logged = [&] {
            const std::lock_guard guard(lock);
            return lines.size() - before;
        };
        for (int wait = 0; wait < 500 && logged() < c.logged; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(logged(), c.logged) << c.path;
    }
}

TEST(HttpServerTest, TrustedProxiesAreAddressesAndNetworks) {
    service::AddressSet set;
    for (const char* entry : {"10.0.0.0/8", "192.168.4.0/23", "2001:db8::/32", "127.0.0.1"})
        EXPECT_TRUE(set.add(entry)) << entry;
    for (const char* entry : {"", "proxy", "10.0.0.0/33", "10.0.0.0/", "10.0.0.0/x", "2001:db8::/129", "10.0.0.1/8/8"})
        EXPECT_FALSE(service::AddressSet().add(entry)) << entry;
    struct Case {
        const char* address;
        bool trusted;
    };
    const Case cases[] = {
        {"10.0.0.1", true},       {"10.255.255.255", true}, {"11.0.0.0", false},        {"192.168.5.200", true},
        {"192.168.6.1", false},   {"192.168.3.255", false}, {"2001:db8:ffff::1", true}, {"2001:db9::1", false},
        {"127.0.0.1", true},      {"127.0.0.2", false},     {"::ffff:10.1.1.1", true},  {"::1", false},
        {"not an address", false}, {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(set.contains(c.address), c.trusted) << c.address;
    EXPECT_FALSE(service::AddressSet().contains("10.0.0.1"));
}

// The relay stands for the store's writer: it answers inside a batch, off the I/O threads.
TEST(HttpServerTest, AnswersGivenFromABatchElsewhereArriveWholeAndTheConnectionServesOn) {
    service::AnswerRelay relay;
    service::HttpSettings settings;
    settings.address = "127.0.0.1";
    settings.handle = [&relay](const service::HttpRequest& request, service::Respond respond) {
        const std::size_t size = std::stoul(std::string(request.path.substr(1)));
        relay.hand([respond = std::move(respond), size] {
            std::string body = "{\"status\":\"success\",\"pad\":\"" + std::string(size, 'x') + "\"}";
            respond(service::HttpAnswer{200, std::move(body)});
        });
    };
    service::HttpServer server(std::move(settings));
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;
    // The larger one is more than a loopback socket takes at once.
    for (const std::size_t size : {std::size_t{8}, std::size_t{24} << 20}) {
        HttpClient client(server.port());
        for (int request = 0; request < 3; ++request) {
            const HttpResult reply = client.post("/" + std::to_string(size), "{}");
            ASSERT_EQ(reply.status, 200) << size;
            EXPECT_FALSE(reply.closed) << size;
            EXPECT_EQ(reply.text("pad"), std::string(size, 'x')) << size;
        }
    }
    server.stop();
}

}  // namespace
}  // namespace servicetest

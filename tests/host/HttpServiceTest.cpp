// The desktop HTTP exchange against a small HTTP server on 127.0.0.1 run by the test: the
// request on the wire, replies only from poll() on the polling thread, several in flight,
// and a JSON failure body for every way an exchange can fail.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <chrono>
#include <map>
#include <optional>
#include <thread>

#include "engine/platform/Journal.h"
#include "host/desktop/HttpService.h"
#include "host/HttpServiceFixture.h"
#include "support/LoopbackServer.h"

namespace {

using namespace std::chrono_literals;
using namespace httptest;

TEST_F(HttpServiceTest, PostsTheServiceHeaderLinesAndBodyAndRepliesOnlyFromPoll) {
    const std::string answer = R"({"status":"success","valid":"yes"})";
    LoopbackServer server([&](const auto&) { return LoopbackServer::Answer{200, answer}; });
    auto http = service(settings(server.url() + "/"));
    const std::string body = R"({"uid":"c2VhbGVk","pass":"with blank and \n escape"})";

    http->executeRequest("/users.svc/Rest/valid1", body, "login");
    EXPECT_EQ(http->pending(), 1u);
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(replies_.empty()) << "a reply came without poll()";
    ASSERT_TRUE(pollFor(*http, 1));

    ASSERT_EQ(server.requests().size(), 1u);
    const auto request = server.requests().front();
    EXPECT_EQ(request.line, "POST /users.svc/Rest/valid1 HTTP/1.1");
    EXPECT_EQ(request.headers.at("zentuauth"), std::string("Basic ") + kCredential);
    EXPECT_EQ(request.headers.at("content-type"), "application/json");
    EXPECT_EQ(request.headers.at("host"), "127.0.0.1:" + std::to_string(server.port()));
    EXPECT_EQ(request.headers.at("content-length"), std::to_string(body.size()));
    EXPECT_EQ(request.body, body);
    EXPECT_FALSE(request.headers.count("authorization"));
    EXPECT_FALSE(request.headers.count("expect"));
    ASSERT_EQ(replies_.size(), 1u);
    EXPECT_EQ(replies_[0].command, "login");
    EXPECT_EQ(replies_[0].body, answer);
    EXPECT_EQ(replies_[0].thread, std::this_thread::get_id());
    EXPECT_EQ(http->pending(), 0u);
}

TEST_F(HttpServiceTest, SeveralRequestsInFlightEachReturnWithItsOwnTag) {
    LoopbackServer server(
        [](const LoopbackServer::Request& request) {
            const std::string path = request.line.substr(5, request.line.find(' ', 5) - 5);
            return LoopbackServer::Answer{200, R"({"status":"success","path":")" + path + "\"}"};
        },
        3);
    auto http = service(settings(server.url()));
    const std::map<std::string, std::string> sent = {
        {"topscores", "/Score.svc/Rest/topscores"}, {"backup", "/Score.svc/Rest/backup"}, {"profile", "/users.svc/Rest/profile1"}};
    for (const auto& [command, path] : sent) http->executeRequest(path, "{}", command);
    EXPECT_EQ(http->pending(), 3u);

    ASSERT_TRUE(pollFor(*http, 3));
    for (const Reply& reply : replies_) {
        ASSERT_TRUE(sent.count(reply.command)) << reply.command;
        EXPECT_EQ(reply.body, R"({"status":"success","path":")" + sent.at(reply.command) + "\"}");
    }
}

TEST_F(HttpServiceTest, AReplyHandlerMayStartTheNextRequest) {
    LoopbackServer server([](const auto&) { return LoopbackServer::Answer{200, R"({"status":"success"})"}; });
    std::vector<std::string> commands;
    HttpService* self = nullptr;
    HttpService http(settings(server.url()), [&](const std::string& command, const std::string&) {
        commands.push_back(command);
        if (command == "backup") self->executeRequest("/Score.svc/Rest/activate", "{}", "activate");
    });
    self = &http;
    http.executeRequest("/Score.svc/Rest/backup", "{}", "backup");
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (commands.size() < 2 && std::chrono::steady_clock::now() < deadline) {
        http.poll();
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(commands, (std::vector<std::string>{"backup", "activate"}));
}

struct FailureCase {
    const char* name;
    std::optional<LoopbackServer::Answer> answer;  // nothing: the server stays silent
    bool refused;                                   // no server on the port at all
    long timeoutMs;
    std::size_t maxReplyBytes;
    const char* error;
};

TEST_F(HttpServiceTest, FailedExchangesAnswerWithAFailureBody) {
    const std::string longReply = R"({"status":"success","rows":")" + std::string(1000, 'x') + "\"}";
    std::string deepObject;
    for (int i = 0; i < 100000; ++i) deepObject += "{\"a\":";
    deepObject += "1" + std::string(100000, '}');
    const FailureCase cases[] = {
        {"refused", std::nullopt, true, 5000, 1 << 20, "Could not reach"},
        {"time-out", std::nullopt, false, 300, 1 << 20, "did not answer in time"},
        {"status 500", LoopbackServer::Answer{500, R"({"status":"success"})"}, false, 5000, 1 << 20, "HTTP status 500"},
        {"status 404", LoopbackServer::Answer{404, ""}, false, 5000, 1 << 20, "HTTP status 404"},
        {"not JSON", LoopbackServer::Answer{200, "<html>busy</html>"}, false, 5000, 1 << 20, "could not be read"},
        {"empty", LoopbackServer::Answer{200, ""}, false, 5000, 1 << 20, "could not be read"},
        {"array root", LoopbackServer::Answer{200, "[1,2]"}, false, 5000, 1 << 20, "could not be read"},
        {"too long", LoopbackServer::Answer{200, longReply}, false, 5000, 64, "too long"},
        // Checked without recursion: a million brackets fit under the size limit.
        {"deep nesting", LoopbackServer::Answer{200, std::string(1000000, '[')}, false, 5000, 1 << 20, "could not be read"},
        {"deep object", LoopbackServer::Answer{200, deepObject}, false, 5000, 1 << 20, "could not be read"},
        {"bytes after a NUL", LoopbackServer::Answer{200, std::string("{}\0{\"x\":1}", 10)}, false, 5000, 1 << 20,
         "could not be read"},
        {"two documents", LoopbackServer::Answer{200, R"({"status":"success"} {})"}, false, 5000, 1 << 20,
         "could not be read"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        replies_.clear();
        auto server = std::make_unique<LoopbackServer>([&](const auto&) { return c.answer; });
        const std::string url = server->url();
        if (c.refused) server.reset();  // the port is closed again
        ServiceSettings s = settings(url);
        s.timeoutMs = c.timeoutMs;
        s.maxReplyBytes = c.maxReplyBytes;
        auto http = service(s);

        const auto started = std::chrono::steady_clock::now();
        http->executeRequest("/Score.svc/Rest/restore", "{}", "restore");
        ASSERT_TRUE(pollFor(*http, 1));
        ASSERT_EQ(replies_.size(), 1u);
        EXPECT_EQ(replies_[0].command, "restore");
        const auto error = failureError(replies_[0].body);
        ASSERT_TRUE(error) << replies_[0].body;
        EXPECT_NE(error->find(c.error), std::string::npos) << *error;
        if (c.timeoutMs < 1000) {
            EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
        }
    }
}

TEST_F(HttpServiceTest, RequestsThatCannotGoOutAreAnsweredAtTheNextPollWithoutSending) {
    LoopbackServer server([](const auto&) { return LoopbackServer::Answer{200, R"({"status":"success"})"}; });
    struct Case {
        std::string url;
        std::string credential;
        std::string path;
        const char* error;
    };
    const Case cases[] = {
        {"", kCredential, "/users.svc/Rest/valid1", "not configured"},
        {server.url(), "", "/users.svc/Rest/valid1", "credential is not configured"},
        {"http://zentu.example.com", kCredential, "/users.svc/Rest/valid1", "https"},
        // Loopback is decided by the address, not by how a name begins.
        {"http://127.evil.example", kCredential, "/users.svc/Rest/valid1", "https"},
        {"http://127.0.0.1.evil.example:" + std::to_string(server.port()), kCredential, "/users.svc/Rest/valid1", "https"},
        {"http://localhost.evil.example", kCredential, "/users.svc/Rest/valid1", "https"},
        {"http://[::2]", kCredential, "/users.svc/Rest/valid1", "https"},
        {"http://128.0.0.1", kCredential, "/users.svc/Rest/valid1", "https"},
        {"ftp://127.0.0.1", kCredential, "/users.svc/Rest/valid1", "https"},
        {"https://user:pass@zentu.example.com", kCredential, "/users.svc/Rest/valid1", "must not carry"},
        {"not a url", kCredential, "/users.svc/Rest/valid1", "not a URL"},
        {server.url(), kCredential, "/users.svc/Rest/valid1?x=1", "path is not valid"},
        {server.url(), kCredential, "/users.svc/../admin", "path is not valid"},
        {server.url(), kCredential, "users.svc/Rest/valid1", "path is not valid"},
        {server.url(), kCredential, "/a b", "path is not valid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url + " " + c.path);
        replies_.clear();
        ServiceSettings s = settings(c.url);
        s.credential = c.credential;
        auto http = service(s);
        http->executeRequest(c.path, "{}", "login");
        EXPECT_TRUE(replies_.empty());
        EXPECT_EQ(http->pending(), 1u);
        http->poll();
        ASSERT_EQ(replies_.size(), 1u);
        EXPECT_EQ(replies_[0].command, "login");
        const auto error = failureError(replies_[0].body);
        ASSERT_TRUE(error) << replies_[0].body;
        EXPECT_NE(error->find(c.error), std::string::npos) << *error;
    }
    std::this_thread::sleep_for(30ms);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpServiceTest, PlainHttpGoesToEveryFormOfThisMachinesAddress) {
    const struct {
        const char* address;  // what the server listens on
        const char* host;     // how the URL names it; empty: as the server's own URL does
    } cases[] = {{"127.0.0.1", ""}, {"127.0.0.2", ""}, {"127.254.0.9", ""}, {"::1", ""},
                 {"127.0.0.1", "localhost"}, {"127.0.0.1", "LocalHost"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " as " + c.host);
        replies_.clear();
        LoopbackServer server([](const auto&) { return LoopbackServer::Answer{200, R"({"status":"success"})"}; }, 1,
                              c.address);
        if (!server.bound()) {
            // A machine may have IPv6 switched off; every 127.0.0.0/8 address is always there.
            EXPECT_STREQ(c.address, "::1") << "cannot listen on " << c.address;
            continue;
        }
        const std::string url = *c.host ? "http://" + std::string(c.host) + ":" + std::to_string(server.port()) : server.url();
        auto http = service(settings(url));
        http->executeRequest("/users.svc/Rest/valid1", "{}", "login");
        ASSERT_TRUE(pollFor(*http, 1));
        EXPECT_EQ(replies_[0].body, R"({"status":"success"})");
        ASSERT_EQ(server.requests().size(), 1u);
        EXPECT_EQ(server.requests()[0].headers.at("zentuauth"), std::string("Basic ") + kCredential);
    }
}

TEST_F(HttpServiceTest, NeitherTheCredentialNorABodyIsLogged) {
    engine::Journal::instance().clear();
    engine::Journal::instance().setEnabled(true);
    LoopbackServer server([](const LoopbackServer::Request& request) {
        return LoopbackServer::Answer{request.line.find("valid1") != std::string::npos ? 200 : 500, R"({"secret":"SEALED-REPLY"})"};
    });
    auto http = service(settings(server.url()));
    http->executeRequest("/users.svc/Rest/valid1", R"({"uid":"SEALED-UID"})", "login");
    http->executeRequest("/users.svc/Rest/account1", R"({"uid":"SEALED-UID"})", "account");
    EXPECT_TRUE(pollFor(*http, 2));
    engine::Journal::instance().setEnabled(false);

    bool loggedSomething = false;
    for (const std::string& line : engine::Journal::instance().lines()) {
        loggedSomething = loggedSomething || line.find("account") != std::string::npos;
        for (const char* secret : {kCredential, "SEALED-UID", "SEALED-REPLY"}) EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
    EXPECT_TRUE(loggedSomething);
    engine::Journal::instance().clear();
}

}  // namespace

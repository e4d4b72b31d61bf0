// The desktop HTTP exchange against a small HTTP server on 127.0.0.1 run by the test: the
// request on the wire, replies only from poll() on the polling thread, several in flight,
// and a JSON failure body for every way an exchange can fail.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <rapidjson/document.h>
#include <thread>

#include "engine/platform/Journal.h"
#include "host/desktop/HttpService.h"

namespace {

using namespace std::chrono_literals;
using host::HttpService;
using host::ServiceSettings;

constexpr const char* kCredential = "dXNlcjpzZWNyZXQ=";

// A one-thread HTTP/1.1 server on an ephemeral loopback port. It holds every request until
// answerAfter of them have arrived, then answers them newest first (proving they were in
// flight together). A responder that gives no answer leaves the connection silent.
class LoopbackServer {
public:
    struct Request {
        std::string line;
        std::map<std::string, std::string> headers;  // lower-case names
        std::vector<std::string> headerNames;        // as sent, in order
        std::string body;
    };
    struct Answer {
        int status;
        std::string body;
    };
    using Responder = std::function<std::optional<Answer>(const Request&)>;

    explicit LoopbackServer(Responder responder, std::size_t answerAfter = 1)
        : responder_(std::move(responder)), answerAfter_(answerAfter) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(listener_, 16) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            ADD_FAILURE() << "cannot listen on 127.0.0.1: " << std::strerror(errno);
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~LoopbackServer() {
        stop_ = true;
        thread_.join();
        for (const Client& client : clients_) ::close(client.fd);
        ::close(listener_);
    }

    int port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<Request> requests() const {
        const std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    struct Client {
        int fd;
        std::string received;
        std::optional<Request> request;
        bool answered = false;
    };

    static std::optional<Request> parse(const std::string& received) {
        const std::size_t headEnd = received.find("\r\n\r\n");
        if (headEnd == std::string::npos) return std::nullopt;
        Request request;
        std::size_t lineEnd = received.find("\r\n");
        request.line = received.substr(0, lineEnd);
        while (lineEnd < headEnd) {
            const std::size_t next = received.find("\r\n", lineEnd + 2);
            const std::string header = received.substr(lineEnd + 2, next - lineEnd - 2);
            const std::size_t colon = header.find(':');
            std::string name = header.substr(0, colon);
            request.headerNames.push_back(name);
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            request.headers[name] = header.substr(header.find_first_not_of(' ', colon + 1));
            lineEnd = next;
        }
        const std::size_t length = std::stoul(request.headers.count("content-length") ? request.headers["content-length"] : "0");
        if (received.size() < headEnd + 4 + length) return std::nullopt;
        request.body = received.substr(headEnd + 4, length);
        return request;
    }

    void run() {
        const auto deadline = std::chrono::steady_clock::now() + 20s;  // never outlives a stuck test
        while (!stop_ && std::chrono::steady_clock::now() < deadline) {
            std::vector<pollfd> fds{{listener_, POLLIN, 0}};
            for (const Client& client : clients_) fds.push_back({client.fd, POLLIN, 0});
            ::poll(fds.data(), fds.size(), 10);
            while (true) {
                const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd < 0) break;
                clients_.push_back({fd, {}, std::nullopt});
            }
            for (Client& client : clients_) {
                char buffer[4096];
                const ssize_t got = ::recv(client.fd, buffer, sizeof buffer, MSG_DONTWAIT);
                if (got > 0) client.received.append(buffer, static_cast<std::size_t>(got));
                if (!client.request && (client.request = parse(client.received))) {
                    const std::lock_guard lock(mutex_);
                    requests_.push_back(*client.request);
                }
            }
            if (requests().size() >= answerAfter_) answerAll();
        }
    }

    void answerAll() {
        for (auto client = clients_.rbegin(); client != clients_.rend(); ++client) {
            if (!client->request || client->answered) continue;
            const std::optional<Answer> answer = responder_(*client->request);
            client->answered = true;
            if (!answer) continue;
            const std::string reply = "HTTP/1.1 " + std::to_string(answer->status) +
                                      " Answer\r\nContent-Type: application/json\r\nContent-Length: " +
                                      std::to_string(answer->body.size()) + "\r\nConnection: close\r\n\r\n" +
                                      answer->body;
            (void)::send(client->fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        }
    }

    Responder responder_;
    std::size_t answerAfter_;
    int listener_ = -1;
    int port_ = 0;
    std::vector<Client> clients_;  // the server thread's own
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct Reply {
    std::string command;
    std::string body;
    std::thread::id thread;
};

class HttpServiceTest : public ::testing::Test {
protected:
    ServiceSettings settings(const std::string& url) const {
        ServiceSettings s;
        s.baseUrl = url;
        s.credential = kCredential;
        s.timeoutMs = 5000;
        return s;
    }
    std::unique_ptr<HttpService> service(ServiceSettings s) {
        return std::make_unique<HttpService>(std::move(s), [this](const std::string& command, const std::string& body) {
            replies_.push_back({command, body, std::this_thread::get_id()});
        });
    }
    // Polls as a frame loop would until count replies have come, or a few seconds passed.
    bool pollFor(HttpService& http, std::size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (replies_.size() < count && std::chrono::steady_clock::now() < deadline) {
            http.poll();
            std::this_thread::sleep_for(2ms);
        }
        return replies_.size() >= count;
    }

    std::vector<Reply> replies_;
};

// The failure members of a reply body, or nothing when it is not a failure body.
std::optional<std::string> failureError(const std::string& body) {
    rapidjson::Document document;
    document.Parse(body.c_str());
    if (document.HasParseError() || !document.IsObject() || !document.HasMember("status") ||
        !document["status"].IsString() || std::string(document["status"].GetString()) != "failed" ||
        !document.HasMember("error") || !document["error"].IsString()) {
        return std::nullopt;
    }
    return std::string(document["error"].GetString());
}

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
    const FailureCase cases[] = {
        {"refused", std::nullopt, true, 5000, 1 << 20, "Could not reach"},
        {"time-out", std::nullopt, false, 300, 1 << 20, "did not answer in time"},
        {"status 500", LoopbackServer::Answer{500, R"({"status":"success"})"}, false, 5000, 1 << 20, "HTTP status 500"},
        {"status 404", LoopbackServer::Answer{404, ""}, false, 5000, 1 << 20, "HTTP status 404"},
        {"not JSON", LoopbackServer::Answer{200, "<html>busy</html>"}, false, 5000, 1 << 20, "could not be read"},
        {"empty", LoopbackServer::Answer{200, ""}, false, 5000, 1 << 20, "could not be read"},
        {"array root", LoopbackServer::Answer{200, "[1,2]"}, false, 5000, 1 << 20, "could not be read"},
        {"too long", LoopbackServer::Answer{200, longReply}, false, 5000, 64, "too long"},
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

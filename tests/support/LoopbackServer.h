// A small HTTP/1.1 server on an ephemeral port of a loopback address, run by a test on its own
// thread, and the parse of one request as it arrives on the wire. For tests of the desktop
// HTTP exchange. Depends on POSIX sockets only.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct HttpRequest {
    std::string line;
    std::map<std::string, std::string> headers;  // lower-case names
    std::vector<std::string> headerNames;        // as sent, in order
    std::string body;

    // The request once its head and its whole body have arrived.
    static std::optional<HttpRequest> parse(const std::string& received) {
        const std::size_t headEnd = received.find("\r\n\r\n");
        if (headEnd == std::string::npos) return std::nullopt;
        HttpRequest request;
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
        const auto length = request.headers.find("content-length");
        const std::size_t bodyLength = length == request.headers.end() ? 0 : std::stoul(length->second);
        if (received.size() < headEnd + 4 + bodyLength) return std::nullopt;
        request.body = received.substr(headEnd + 4, bodyLength);
        return request;
    }
};

// How a URL names the address: IPv6 in brackets.
inline std::string urlHost(const std::string& address) {
    return address.find(':') != std::string::npos ? "[" + address + "]" : address;
}

// A non-blocking listening socket on an ephemeral port of address ("127.0.0.1", "::1", ...);
// -1 when the address cannot be listened on.
inline int listenOn(const std::string& address, int& port) {
    sockaddr_storage storage{};
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    const bool ipv6 = address.find(':') != std::string::npos;
    socklen_t size = ipv6 ? sizeof *v6 : sizeof *v4;
    storage.ss_family = ipv6 ? AF_INET6 : AF_INET;
    const bool parsed = ipv6 ? ::inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1
                             : ::inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1;
    const int fd = parsed ? ::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0) : -1;
    if (fd < 0) return -1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), size) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &size) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(ipv6 ? v6->sin6_port : v4->sin_port);
    return fd;
}

struct HttpAnswer {
    int status;
    std::string body;
    std::string extraHeaders = {};  // whole lines, each ending in "\r\n"

    std::string text() const {
        return "HTTP/1.1 " + std::to_string(status) + " Answer\r\nContent-Type: application/json\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n" + extraHeaders + "Connection: close\r\n\r\n" + body;
    }
};

// One thread serves every connection. It holds every request until answerAfter of them have
// arrived, then answers them newest first (proving they were in flight together). A responder
// that gives no answer leaves the connection silent.
class LoopbackServer {
public:
    using Request = HttpRequest;
    using Answer = HttpAnswer;
    using Responder = std::function<std::optional<Answer>(const Request&)>;

    // address: "127.0.0.1", another address of 127.0.0.0/8, or "::1".
    explicit LoopbackServer(Responder responder, std::size_t answerAfter = 1, const std::string& address = "127.0.0.1")
        : responder_(std::move(responder)), answerAfter_(answerAfter), host_(urlHost(address)),
          listener_(listenOn(address, port_)) {
        if (bound()) thread_ = std::thread([this] { run(); });
    }
    ~LoopbackServer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        for (const Client& client : clients_) ::close(client.fd);
        if (listener_ >= 0) ::close(listener_);
    }

    // False when the address could not be listened on (say, no IPv6 on this machine).
    bool bound() const { return listener_ >= 0; }
    int port() const { return port_; }
    std::string url() const { return "http://" + host_ + ":" + std::to_string(port_); }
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

    void run() {
        using namespace std::chrono_literals;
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
                if (!client.request && (client.request = Request::parse(client.received))) {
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
            const std::string reply = answer->text();
            (void)::send(client->fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        }
    }

    Responder responder_;
    std::size_t answerAfter_;
    std::string host_;  // as it stands in a URL
    int port_ = 0;
    int listener_ = -1;
    std::vector<Client> clients_;  // the server thread's own
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

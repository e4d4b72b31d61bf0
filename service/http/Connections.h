// The server's open connections: how many in all and from each client address, held under a
// cap for each, where a new connection at a cap takes the place of the one idle the longest
// (a request being answered is never cut off for it). Logs once when a cap is reached and once
// when the episode is over. Depends on the standard library only.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace service {

class Connection {
public:
    using Clock = std::chrono::steady_clock;

    // trustedProxy: the peer is a proxy the service trusts, carrying many clients' requests.
    Connection(std::string address, bool trustedProxy) : address_(std::move(address)), trustedProxy_(trustedProxy) {}
    virtual ~Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // On stop: a connection waiting for its next request is closed; one being answered finishes.
    virtual void closeIfIdle() = 0;
    // A connection whose read, write or handshake has not finished by its deadline is closed.
    virtual void closeIfLate(Clock::time_point now) = 0;
    // Closed to make room, from any thread.
    virtual void evict() = 0;

    const std::string& address() const { return address_; }
    bool trustedProxy() const { return trustedProxy_; }

protected:
    // Set by the connection on its own thread as it starts and ends answering a request.
    bool busy() const { return busy_.load(std::memory_order_relaxed); }
    void setBusy(bool busy) {
        busy_.store(busy, std::memory_order_relaxed);
        lastActive_.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    }

private:
    friend class Connections;
    const std::string address_;
    const bool trustedProxy_;  // not held to the per-address cap
    std::atomic<bool> busy_{false};
    std::atomic<Clock::rep> lastActive_{Clock::now().time_since_epoch().count()};
    bool counted_ = false;  // under Connections' lock: added and not yet evicted
};

class Connections {
public:
    struct Limits {
        std::size_t total = 4096;
        std::size_t perAddress = 128;
    };

    Connections(Limits limits, std::function<void(const std::string&)> log);

    // Whether a new connection from address may be taken: at a cap the connection idle the
    // longest (of that address, for its cap) is evicted for it; false when none is idle.
    bool admit(const std::string& address, bool trustedProxy);
    void add(Connection& connection);
    void remove(Connection& connection);
    // Out of descriptors: evicts the connection idle the longest; false when none is idle.
    bool shed();

    template <typename Visit>
    void forEach(Visit&& visit) {
        const std::lock_guard lock(lock_);
        for (Connection* connection : all_) visit(*connection);
    }
    bool empty() const;
    std::size_t size() const;
    const Limits& limits() const { return limits_; }

private:
    struct Address {
        std::size_t count = 0;
        bool atCap = false;
    };
    Connection* longestIdle(const std::string* address) const;
    void evictLocked(Connection& connection);
    void uncount(Connection& connection);

    const Limits limits_;
    const std::function<void(const std::string&)> log_;
    mutable std::mutex lock_;
    std::unordered_set<Connection*> all_;
    std::unordered_map<std::string, Address> addresses_;
    std::size_t counted_ = 0;
    bool atCap_ = false;
    std::size_t evictedInEpisode_ = 0;
    std::size_t refusedInEpisode_ = 0;
};

}  // namespace service

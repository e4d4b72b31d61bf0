/*
 * Keeps the registry of open connections and makes room at a cap by evicting idle ones. admit()
 * finds room or refuses, add() then counts the connection, and remove() takes it out. Eviction
 * uncounts a connection at once but leaves it in all_ until remove(), so counted_ can be lower
 * than size(). lock_ guards the containers, the counters and each connection's counted_, while
 * busy_ and lastActive_ are atomics that the connections set without it.
 */
#include "service/http/Connections.h"

#include <limits>

namespace service {

Connections::Connections(Limits limits, std::function<void(const std::string&)> log)
    : limits_(limits), log_(std::move(log)) {}

// Needs lock_ held. Evicted connections still in all_ are skipped through counted_, so none is
// chosen twice. A null address searches them all, and the result is null when every candidate is
// busy.
Connection* Connections::longestIdle(const std::string* address) const {
    Connection* found = nullptr;
    Connection::Clock::rep oldest = std::numeric_limits<Connection::Clock::rep>::max();
    for (Connection* connection : all_) {
        if (!connection->counted_ || connection->busy_.load(std::memory_order_relaxed)) continue;
        if (address != nullptr && connection->address() != *address) continue;
        const auto active = connection->lastActive_.load(std::memory_order_relaxed);
        if (active < oldest) oldest = active, found = connection;
    }
    return found;
}

// evict() runs with lock_ held and std::mutex is not recursive, so an implementation must not call
// remove() or another locking method here before it returns.
void Connections::evictLocked(Connection& connection) {
    uncount(connection);
    ++evictedInEpisode_;
    connection.evict();
}

void Connections::uncount(Connection& connection) {
    connection.counted_ = false;
    --counted_;
    if (!connection.trustedProxy()) {
        const auto entry = addresses_.find(connection.address());
        // The address's episode ends at half the cap, not just below it: with 128, the count must
        // fall to 64 before reaching the cap is logged again.
        if (entry != addresses_.end() && --entry->second.count == 0) addresses_.erase(entry);
        else if (entry != addresses_.end() && entry->second.count <= limits_.perAddress / 2) entry->second.atCap = false;
    }
}

bool Connections::admit(const std::string& address, bool trustedProxy) {
    std::string message;
    bool room = true;
    {
        const std::lock_guard lock(lock_);
        if (!trustedProxy) {
            const auto entry = addresses_.find(address);
            if (entry != addresses_.end() && entry->second.count >= limits_.perAddress) {
                if (!entry->second.atCap) {
                    entry->second.atCap = true;
                    message = "connections: " + address + " holds " + std::to_string(entry->second.count) +
                              ", the most one address may (max_connections_per_address); its connection idle the "
                              "longest makes room for each new one";
                }
                Connection* const idle = longestIdle(&address);
                if (idle != nullptr) evictLocked(*idle);
                else room = false;
            }
        }
        // An eviction for the address cap has already lowered counted_, so at 4096 of 4096 that
        // one eviction serves both caps.
        if (room && counted_ >= limits_.total) {
            if (!atCap_) {
                atCap_ = true;
                evictedInEpisode_ = refusedInEpisode_ = 0;
                message = "connections: " + std::to_string(counted_) +
                          " open, the most the service takes (max_connections); the one idle the longest makes room "
                          "for each new one";
            }
            Connection* const idle = longestIdle(nullptr);
            if (idle != nullptr) evictLocked(*idle);
            else room = false;
        }
        if (!room) ++refusedInEpisode_;
    }
    // Logged after lock_ is released, so that a slow log does not hold up the other threads.
    if (!message.empty() && log_) log_(message);
    return room;
}

void Connections::add(Connection& connection) {
    const std::lock_guard lock(lock_);
    // What may throw (out of memory) comes first, so that a failed add leaves nothing behind.
    Address* const entry = connection.trustedProxy() ? nullptr : &addresses_[connection.address()];
    all_.insert(&connection);
    connection.counted_ = true;
    ++counted_;
    if (entry != nullptr) ++entry->count;
}

void Connections::remove(Connection& connection) {
    std::string message;
    {
        const std::lock_guard lock(lock_);
        all_.erase(&connection);
        // An evicted connection was uncounted then; a second time would take the counts too low.
        if (connection.counted_) uncount(connection);
        // With a total of 4096 the episode ends at 3072, so hovering near the cap does not log
        // over and over.
        if (atCap_ && counted_ <= limits_.total / 4 * 3) {
            atCap_ = false;
            message = "connections: " + std::to_string(counted_) + " open, under the cap again; " +
                      std::to_string(evictedInEpisode_) + " idle ones were closed and " +
                      std::to_string(refusedInEpisode_) + " new ones refused meanwhile";
        }
    }
    if (!message.empty() && log_) log_(message);
}

bool Connections::shed() {
    const std::lock_guard lock(lock_);
    Connection* const idle = longestIdle(nullptr);
    if (idle == nullptr) return false;
    evictLocked(*idle);
    return true;
}

std::size_t Connections::size() const {
    const std::lock_guard lock(lock_);
    return all_.size();
}

bool Connections::empty() const {
    const std::lock_guard lock(lock_);
    return all_.empty();
}

}  // namespace service

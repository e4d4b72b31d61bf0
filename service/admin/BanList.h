// The bans in memory, where every request is checked against them: devices by their key and
// client addresses (an IPv4 client seen through an IPv6 socket counts as its IPv4 address), each
// until its time. Replaced whole when the store says the bans changed. Depends on the store's types.
#pragma once

#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "service/store/Store.h"

namespace service {

// The subject a ban of this device key or this address is kept under; "" for an address that
// is not one.
std::string deviceBanSubject(const std::string& deviceKey);
std::string addressBanSubject(const std::string& address);

class BanList {
public:
    void replace(const std::vector<Ban>& bans);
    bool refuses(const std::string& client, std::string_view deviceKey, UnixTime now) const;

private:
    bool refusesSubject(const std::string& subject, UnixTime now) const;
    mutable std::shared_mutex lock_;
    std::unordered_map<std::string, UnixTime> until_;  // by subject; 0: until lifted
};

}  // namespace service

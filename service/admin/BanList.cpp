/*
 * Brings device keys and client addresses to one spelling of a ban subject and looks that up in a
 * map shared by the request threads. A new map is built outside the lock and swapped in under it,
 * while lookups share the lock, so a check sees the old bans or the new ones, whole.
 */
#include "service/admin/BanList.h"

#include <arpa/inet.h>

#include <mutex>

namespace service {

std::string deviceBanSubject(const std::string& deviceKey) { return "device:" + deviceKey; }

std::string addressBanSubject(const std::string& address) {
    std::string text = address;
    if (text.rfind("::ffff:", 0) == 0 && text.find('.') != std::string::npos) text = text.substr(7);
    unsigned char bytes[16];
    char canonical[INET6_ADDRSTRLEN];
    const int family = text.find(':') == std::string::npos ? AF_INET : AF_INET6;
    // Parsing and printing again gives two spellings of one IPv6 address the same subject.
    if (::inet_pton(family, text.c_str(), bytes) != 1 || ::inet_ntop(family, bytes, canonical, sizeof canonical) == nullptr)
        return {};
    return std::string("address:") + canonical;
}

void BanList::replace(const std::vector<Ban>& bans) {
    std::unordered_map<std::string, UnixTime> until;
    for (const Ban& ban : bans) until[ban.subject] = ban.until;
    const std::unique_lock lock(lock_);
    until_.swap(until);
}

// The caller holds lock_. A ban whose time equals now is over; 0 has no end.
bool BanList::refusesSubject(const std::string& subject, UnixTime now) const {
    const auto found = until_.find(subject);
    return found != until_.end() && (found->second == 0 || found->second > now);
}

bool BanList::refuses(const std::string& client, std::string_view deviceKey, UnixTime now) const {
    const std::shared_lock lock(lock_);
    if (until_.empty()) return false;
    if (!deviceKey.empty() && refusesSubject(deviceBanSubject(std::string(deviceKey)), now)) return true;
    const std::string address = addressBanSubject(client);
    return !address.empty() && refusesSubject(address, now);
}

}  // namespace service

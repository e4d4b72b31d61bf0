// Which address a request comes from, for the per-address limits and the log: the peer's, or,
// when the peer is a proxy the service was told to trust, the address that proxy saw, which it
// appended to X-Forwarded-For (the client writes whatever it likes in front of it). Depends on
// nothing in its interface; Boost.Asio's address parsing inside.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace service {

// A set of IPv4 and IPv6 addresses and networks.
class AddressSet {
public:
    // "ADDR" or "ADDR/BITS"; false (and nothing added) for anything else.
    bool add(std::string_view entry);
    bool contains(std::string_view address) const;
    bool empty() const { return ranges_.empty(); }

private:
    struct Range {
        std::array<std::uint8_t, 16> bytes{};
        bool v4 = false;
        unsigned bits = 0;
    };
    std::vector<Range> ranges_;
};

// An address as the service writes it ("::ffff:10.0.0.1" as "10.0.0.1"); "" for no address.
std::string canonicalAddress(std::string_view text);

// The client of a request from peer (canonical) carrying these X-Forwarded-For lines, in order.
// Only a trusted peer's header is read: the rightmost entry of all its lines that is not itself
// a trusted proxy, so a chain of trusted proxies is walked back to the first one that was not.
// A header that names no address there (missing, empty, garbage) leaves the peer.
std::string clientAddress(const std::string& peer, bool peerTrusted, const std::vector<std::string_view>& forwardedFor,
                          const AddressSet& trusted);

}  // namespace service

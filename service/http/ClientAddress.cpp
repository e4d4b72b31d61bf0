/*
 * Turns address text into one canonical form, matches it against networks and walks
 * X-Forwarded-For back to the client. Text is read by parsed(), which unwraps IPv4-mapped IPv6, so
 * both spellings of an IPv4 address compare equal. AddressSet::add() stores each network as bytes
 * and a prefix length, and contains() compares that prefix. clientAddress() reads the entries from
 * the right and asks contains() after each whether to go on.
 */
#include "service/http/ClientAddress.h"

#include <boost/asio/ip/address.hpp>

#include <optional>

namespace service {
namespace {

namespace ip = boost::asio::ip;

constexpr std::size_t kMaxAddressText = 64;

std::optional<ip::address> parsed(std::string_view text) {
    if (text.empty() || text.size() > kMaxAddressText) return std::nullopt;
    boost::system::error_code ec;
    ip::address address = ip::make_address(std::string(text), ec);
    if (ec) return std::nullopt;
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        address = ip::make_address_v4(ip::v4_mapped, address.to_v6());
    return address;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// An X-Forwarded-For entry: an address, or one with its port ("10.0.0.1:4711", "[::1]:4711").
std::optional<ip::address> forwardedEntry(std::string_view entry) {
    entry = trimmed(entry);
    if (!entry.empty() && entry.front() == '[') {
        const std::size_t close = entry.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        const std::string_view rest = entry.substr(close + 1);
        if (!rest.empty() && (rest.front() != ':' || rest.size() == 1 ||
                              rest.find_first_not_of("0123456789", 1) != std::string_view::npos))
            return std::nullopt;
        return parsed(entry.substr(1, close - 1));
    }
    if (const std::size_t colon = entry.find(':'); colon != std::string_view::npos && entry.find(':', colon + 1) == std::string_view::npos) {
        const std::string_view port = entry.substr(colon + 1);
        if (port.empty() || port.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
        return parsed(entry.substr(0, colon));
    }
    return parsed(entry);
}

}  // namespace

bool AddressSet::add(std::string_view entry) {
    entry = trimmed(entry);
    const std::size_t slash = entry.find('/');
    const auto address = parsed(entry.substr(0, slash));
    if (!address) return false;
    Range range;
    range.v4 = address->is_v4();
    const unsigned width = range.v4 ? 32 : 128;
    range.bits = width;
    if (slash != std::string_view::npos) {
        const std::string_view bits = entry.substr(slash + 1);
        // At most three digits, so std::stoul below can neither overflow nor throw for bad text.
        if (bits.empty() || bits.size() > 3 || bits.find_first_not_of("0123456789") != std::string_view::npos) return false;
        range.bits = static_cast<unsigned>(std::stoul(std::string(bits)));
        if (range.bits > width) return false;
    }
    if (range.v4) {
        const auto bytes = address->to_v4().to_bytes();
        std::copy(bytes.begin(), bytes.end(), range.bytes.begin());
    } else {
        range.bytes = address->to_v6().to_bytes();
    }
    ranges_.push_back(range);
    return true;
}

bool AddressSet::contains(std::string_view text) const {
    const auto address = parsed(text);
    if (!address || ranges_.empty()) return false;
    std::array<std::uint8_t, 16> bytes{};
    if (address->is_v4()) {
        const auto v4 = address->to_v4().to_bytes();
        std::copy(v4.begin(), v4.end(), bytes.begin());
    } else {
        bytes = address->to_v6().to_bytes();
    }
    for (const Range& range : ranges_) {
        if (range.v4 != address->is_v4()) continue;
        unsigned bits = range.bits;
        std::size_t i = 0;
        // Whole bytes first, then the remaining bits: for a matching /20, two bytes are compared,
        // leaving i = 2 and bits = 4, and the mask is 0xff00 >> 4 cut to a byte, 0xf0.
        for (; bits >= 8; bits -= 8, ++i) {
            if (bytes[i] != range.bytes[i]) break;
        }
        if (bits >= 8) continue;  // a whole byte differed
        const auto mask = static_cast<std::uint8_t>(0xff00u >> bits);
        // bits == 0 has to be tested first: after all of a /128 has matched, i is 16, one past the
        // array.
        if (bits == 0 || (bytes[i] & mask) == (range.bytes[i] & mask)) return true;
    }
    return false;
}

std::string canonicalAddress(std::string_view text) {
    const auto address = parsed(text);
    return address ? address->to_string() : std::string();
}

std::string clientAddress(const std::string& peer, bool peerTrusted, const std::vector<std::string_view>& forwardedFor,
                          const AddressSet& trusted) {
    if (!peerTrusted) return peer;
    std::string client = peer;
    for (auto line = forwardedFor.rbegin(); line != forwardedFor.rend(); ++line) {
        std::string_view rest = *line;
        while (true) {
            const std::size_t comma = rest.rfind(',');
            const std::string_view entry = comma == std::string_view::npos ? rest : rest.substr(comma + 1);
            const auto address = forwardedEntry(entry);
            // What stands left of an entry that no trusted proxy wrote is the client's own text.
            if (!address) return client;
            client = address->to_string();
            if (!trusted.contains(client)) return client;
            if (comma == std::string_view::npos) break;
            rest = rest.substr(0, comma);
        }
    }
    return client;
}

}  // namespace service

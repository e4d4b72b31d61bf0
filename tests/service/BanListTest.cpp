// The bans every request is checked against: by device key or client address, an IPv4 client
// seen through an IPv6 socket as its IPv4 address, IPv6 in any spelling, each until its time.
#include <gtest/gtest.h>

#include "service/admin/BanList.h"

namespace {

using service::Ban;
using service::BanList;

TEST(BanListTest, RefusesBannedDevicesAndAddressesUntilTheirTime) {
    BanList bans;
    bans.replace({Ban{service::deviceBanSubject("key-1"), "p1", 0}, Ban{service::addressBanSubject("203.0.113.7"), "", 500},
                  Ban{service::addressBanSubject("2001:DB8:0:0::1"), "", 0}});
    const struct {
        const char* client;
        const char* device;
        long long now;
        bool refused;
    } cases[] = {
        {"198.51.100.1", "key-1", 100, true},        // the device, from anywhere
        {"198.51.100.1", "key-2", 100, false},
        {"198.51.100.1", "", 100, false},
        {"203.0.113.7", "key-2", 499, true},         // the address, whatever the device
        {"203.0.113.7", "", 500, false},             // its time is over
        {"::ffff:203.0.113.7", "", 100, true},       // the same client through an IPv6 socket
        {"2001:db8::1", "", 100, true},              // another spelling of the same address
        {"2001:db8::2", "", 100, false},
        {"not an address", "", 100, false},
    };
    for (const auto& c : cases) EXPECT_EQ(bans.refuses(c.client, c.device, c.now), c.refused) << c.client << " " << c.device;
    bans.replace({});
    EXPECT_FALSE(bans.refuses("203.0.113.7", "key-1", 100));
}

TEST(BanListTest, OnlyAddressesMakeAddressSubjects) {
    EXPECT_EQ(service::addressBanSubject("10.0.0.1"), "address:10.0.0.1");
    EXPECT_EQ(service::addressBanSubject("10.0.0"), "");
    EXPECT_EQ(service::addressBanSubject("10.0.0.1; DROP TABLE bans"), "");
}

}  // namespace

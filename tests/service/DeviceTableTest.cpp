// The packed devices: every text comes back as it went in (long, Unicode, odd bytes, ids that
// are and are not the service's hex), a key finds its device and only its device, slots are
// reused when a device goes, and texts survive the pool being rebuilt after many renames.
#include <gtest/gtest.h>

#include "service/store/DeviceTable.h"

namespace servicetest {
namespace {

using service::DeviceProfile;
using service::DeviceTable;

const std::string kHex = "0123456789abcdef0123456789abcdef";

void expectProfile(const DeviceTable& table, DeviceTable::Slot slot, const DeviceProfile& p, const std::string& what) {
    const DeviceProfile back = table.profile(slot);
    EXPECT_EQ(back.game, p.game) << what;
    EXPECT_EQ(back.name, p.name) << what;
    EXPECT_EQ(back.city, p.city) << what;
    EXPECT_EQ(back.country, p.country) << what;
    EXPECT_EQ(back.publicId, p.publicId) << what;
    const service::BoardEntry shown = table.entry(slot, 5);
    EXPECT_EQ(std::tie(shown.name, shown.city, shown.country, shown.publicId), std::tie(p.name, p.city, p.country, p.publicId))
        << what;
}

TEST(DeviceTableTest, TextsAndIdsComeBackAsTheyWentIn) {
    const std::string longName(300, 'x');  // a length that takes two bytes
    const std::string unicode = "Zoë 東京の🚀 Ångström";
    const std::string odd("a\0b\x1f" "c\x80", 6);
    struct Case {
        std::string key;
        DeviceProfile profile;
    };
    const Case cases[] = {
        {kHex, {"zorbo", "", "", "", "fedcba9876543210fedcba9876543210"}},
        {"0123456789ABCDEF0123456789ABCDEF", {"zorbo", unicode, unicode, "日本", kHex}},  // upper case: a text
        {kHex.substr(0, 31), {"zorbo", longName, "Lyon", "France", kHex.substr(0, 31)}},
        {kHex + "0", {"zorbo", odd, odd, odd, kHex + "0"}},
        {"0123456789abcdef0123456789abcdeg", {"other game", "Ann", "Lyon", "France", "public-1"}},
        {"", {"", "", "", "", ""}},
    };
    DeviceTable table;
    std::vector<DeviceTable::Slot> slots;
    for (std::size_t i = 0; i < std::size(cases); ++i) slots.push_back(table.put(static_cast<std::int64_t>(i) + 1, cases[i].key, cases[i].profile));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string what = "case " + std::to_string(i);
        expectProfile(table, slots[i], cases[i].profile, what);
        EXPECT_EQ(table.slotOfKey(cases[i].key), slots[i]) << what;
        EXPECT_EQ(table.slotOfId(static_cast<std::int64_t>(i) + 1), slots[i]) << what;
        EXPECT_EQ(table.game(slots[i]), cases[i].profile.game) << what;
    }
    EXPECT_EQ(table.slotOfKey("0123456789abcdef0123456789abcdee"), DeviceTable::kNone);
    EXPECT_EQ(table.slotOfKey("123456789abcdef0123456789abcdef"), DeviceTable::kNone);
    EXPECT_EQ(table.slotOfId(99), DeviceTable::kNone);
}

TEST(DeviceTableTest, AGoneDeviceFreesItsSlotAndItsKeyAndANewKeyMovesWithItsDevice) {
    DeviceTable table;
    const auto first = table.put(1, kHex, {"zorbo", "Ann", "Lyon", "France", "public-1"});
    const auto second = table.put(2, "key-2", {"zorbo", "Bob", "Oslo", "Norway", "public-2"});
    table.forget(first);
    EXPECT_EQ(table.slotOfKey(kHex), DeviceTable::kNone);
    EXPECT_EQ(table.slotOfId(1), DeviceTable::kNone);
    const auto third = table.put(3, "key-3", {"zorbo", "Cid", "Rome", "Italy", "public-3"});
    EXPECT_EQ(third, first) << "the slot is used again";
    expectProfile(table, third, {"zorbo", "Cid", "Rome", "Italy", "public-3"}, "reused");
    // Device 2 gets a new key: found by it, no longer by the old one, in the same slot.
    EXPECT_EQ(table.put(2, kHex, {"zorbo", "Bob", "Oslo", "Norway", "public-2"}), second);
    EXPECT_EQ(table.slotOfKey(kHex), second);
    EXPECT_EQ(table.slotOfKey("key-2"), DeviceTable::kNone);
}

// Ids are kept in 32 bits; one that does not fit (past 2^32, or below 0) must still find its
// device, come back whole, and leave nothing behind for the next device in its slot.
TEST(DeviceTableTest, IdsPastThirtyTwoBitsFindTheirDeviceAndLeaveTheirSlotClean) {
    const std::int64_t ids[] = {0, 1, 4294967295LL, 4294967296LL, 4294967297LL + 7, -1, INT64_MAX, INT64_MIN};
    DeviceTable table;
    std::vector<DeviceTable::Slot> slots;
    for (std::size_t i = 0; i < std::size(ids); ++i)
        slots.push_back(table.put(ids[i], "key-" + std::to_string(i), {"zorbo", "P" + std::to_string(i), "", "", "pub"}));
    for (std::size_t i = 0; i < std::size(ids); ++i) {
        EXPECT_EQ(table.slotOfId(ids[i]), slots[i]) << ids[i];
        EXPECT_EQ(table.id(slots[i]), ids[i]);
    }
    // 2^32 + 1 shares its low bits with 1: neither finds the other.
    EXPECT_EQ(table.slotOfId(4294967296LL + 1), DeviceTable::kNone);
    table.forget(slots[3]);
    EXPECT_EQ(table.slotOfId(4294967296LL), DeviceTable::kNone);
    const auto reused = table.put(42, "key-new", {"zorbo", "New", "", "", "pub"});
    EXPECT_EQ(reused, slots[3]);
    EXPECT_EQ(table.id(reused), 42);
    EXPECT_EQ(table.slotOfId(42), reused);
    EXPECT_EQ(table.slotOfId(ids[4]), slots[4]);
}

TEST(DeviceTableTest, ManyRenamesRebuildThePoolWithEveryTextKept) {
    DeviceTable table;
    constexpr int kDevices = 500;
    std::vector<DeviceTable::Slot> slots;
    for (int d = 0; d < kDevices; ++d)
        slots.push_back(table.put(d, "key-" + std::to_string(d), {"zorbo", "", "", "", "public-" + std::to_string(d)}));
    // Far more renamed text than any one pool holds: it is rebuilt many times over.
    for (int round = 0; round < 100; ++round) {
        for (int d = 0; d < kDevices; ++d) {
            const std::string suffix = std::to_string(round) + "-" + std::to_string(d) + std::string(40, 'n');
            table.setShown(slots[static_cast<std::size_t>(d)], "Name " + suffix, "City " + std::to_string(round % 7), "Land");
        }
        if (round == 50) table.setPublicId(slots[7], "account-public-id");
    }
    for (int d = 0; d < kDevices; ++d) {
        const std::string suffix = "99-" + std::to_string(d) + std::string(40, 'n');
        expectProfile(table, slots[static_cast<std::size_t>(d)],
                      {"zorbo", "Name " + suffix, "City 1", "Land", d == 7 ? "account-public-id" : "public-" + std::to_string(d)},
                      "device " + std::to_string(d));
        EXPECT_EQ(table.slotOfKey("key-" + std::to_string(d)), slots[static_cast<std::size_t>(d)]);
    }
}

}  // namespace
}  // namespace servicetest

// The devices the boards show, packed: one fixed-size record each, in a vector, with device
// keys and public ids as 16 bytes when they are 32 hex digits (as the service issues them), the
// display name in a pool of texts and the game, city and country interned together (players of
// a town share one copy); two flat tables find a record by device id and by key. About 71 bytes
// a device (48 of them the record, with a 32-bit id) where five strings and two node maps took several hundred. Depends on FlatTable and
// the store's types.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "service/store/FlatTable.h"
#include "service/store/Store.h"

namespace service {

struct DeviceProfile {
    std::string game;
    std::string name;
    std::string city;
    std::string country;
    std::string publicId;  // the account's public id once tied, else the device's
};

// Texts kept end to end in pages of a mebibyte, each found by a 32-bit reference (so up to 4 GiB
// of them); interned ones are shared by every equal text. Nothing is freed: the owner builds a
// fresh pool when enough is unused.
class TextPool {
public:
    using Ref = std::uint32_t;
    TextPool();
    Ref add(std::string_view text);
    Ref intern(std::string_view text);
    std::string_view view(Ref ref) const;
    std::size_t bytes() const { return bytes_; }

private:
    struct Interned {
        Ref ref = UINT32_MAX;
        bool empty() const { return ref == UINT32_MAX; }
    };
    std::vector<std::unique_ptr<char[]>> pages_;
    std::vector<std::size_t> used_;  // bytes used of each page
    std::size_t bytes_ = 0;
    FlatTable<Interned> interned_;
};

class DeviceTable {
public:
    using Slot = std::uint32_t;
    static constexpr Slot kNone = UINT32_MAX;

    // Adds the device, or replaces what is kept of it (its key included).
    Slot put(std::int64_t id, std::string_view key, const DeviceProfile& profile);
    void forget(Slot slot);
    // Room for count devices in all, so that a load fills its tables without growing them.
    void reserve(std::size_t count);
    Slot slotOfId(std::int64_t id) const;
    Slot slotOfKey(std::string_view key) const;

    std::int64_t id(Slot slot) const {
        const Record& r = records_[slot];
        return (r.flags & kWideId) ? wideId(slot) : static_cast<std::int64_t>(r.id);
    }
    // How many devices were forgotten so far: a slot read before may since hold another device.
    std::uint64_t removals() const { return removals_; }
    std::string_view game(Slot slot) const;
    DeviceProfile profile(Slot slot) const;
    // The device as a board lists it.
    BoardEntry entry(Slot slot, double score) const;
    void setShown(Slot slot, std::string_view name, std::string_view city, std::string_view country);
    // Whether setShown() with these would change nothing.
    bool shows(Slot slot, std::string_view name, std::string_view city, std::string_view country) const;
    void setPublicId(Slot slot, std::string_view publicId);
    // Each live device's slot.
    template <typename Visit>
    void forEach(Visit visit) const {
        for (Slot slot = 0; slot < records_.size(); ++slot)
            if (records_[slot].flags & kLive) visit(slot);
    }

private:
#pragma pack(push, 4)
    struct Record {
        std::uint32_t id = 0;  // the id, unless kWideId: then it is in wideIds_
        std::array<std::uint8_t, 16> key{};       // the bytes, or the text's Ref in the first four
        std::array<std::uint8_t, 16> publicId{};  // likewise
        TextPool::Ref name = 0;
        TextPool::Ref place = 0;  // game, city and country
        std::uint8_t flags = 0;
    };
#pragma pack(pop)
    static constexpr std::uint8_t kLive = 1, kKeyText = 2, kPublicText = 4, kWideId = 8;
    // An id past 32 bits (databases number rows from 1, so rarely if ever), by slot.
    struct WideId {
        Slot slot = kNone;
        std::int64_t id = 0;
        bool empty() const { return slot == kNone; }
    };
    struct SlotRef {
        Slot slot = kNone;
        bool empty() const { return slot == kNone; }
    };
    struct Place {
        std::string_view game, city, country;
    };

    // Packs an id into 16 bytes or the pool; returns whether it went to the pool.
    bool packId(std::string_view text, std::array<std::uint8_t, 16>& into);
    std::string idText(const std::array<std::uint8_t, 16>& packed, bool text) const;
    std::uint64_t keyHash(Slot slot) const;
    std::uint64_t idHash(Slot slot) const { return mixBits(static_cast<std::uint64_t>(id(slot))); }
    std::int64_t wideId(Slot slot) const;
    void setId(Slot slot, std::int64_t id);
    Place place(Slot slot) const;
    TextPool::Ref internPlace(std::string_view game, std::string_view city, std::string_view country);
    // Counts a text no longer used, and builds a fresh pool when they are most of it.
    void dropped(std::size_t bytes);

    BigArray<Record> records_;
    std::vector<Slot> free_;
    TextPool texts_;
    std::size_t unused_ = 0;
    std::uint64_t removals_ = 0;
    FlatTable<SlotRef> byId_;
    FlatTable<SlotRef> byKey_;
    FlatTable<WideId> wideIds_;
};

}  // namespace service

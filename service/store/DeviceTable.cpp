/*
 * Keeps devices as fixed-size records addressed by slot, with their texts in a pool the records
 * refer to by Ref. put() packs a device into a new or reused slot and enters that slot in the
 * tables by id and by key. The tables recompute hashes from the records, so a record must stay
 * readable and unchanged while its entry is moved or erased. Changed texts are appended, and
 * dropped() copies those still in use to a new pool once enough are dead, which ends the views
 * taken earlier.
 */
#include "service/store/DeviceTable.h"

#include <cstring>
#include <functional>

namespace service {
namespace {

constexpr std::size_t kPageBits = 20;
constexpr std::size_t kPage = std::size_t{1} << kPageBits;

std::uint64_t textHash(std::string_view text) { return mixBits(std::hash<std::string_view>{}(text)); }

std::uint64_t bytesHash(const std::array<std::uint8_t, 16>& bytes) {
    std::uint64_t low = 0, high = 0;
    std::memcpy(&low, bytes.data(), 8);
    std::memcpy(&high, bytes.data() + 8, 8);
    // The upper half is mixed before the xor; with a plain xor, all keys whose two halves are
    // equal would share one hash.
    return mixBits(low ^ mixBits(high));
}

// Writes seven bits a byte, lowest first, with the top bit set while more follow: 300 becomes 0xAC
// 0x02, since 300 & 0x7f is 0x2C and 300 >> 7 is 2. Lengths under 128 take one byte.
void putLength(std::string& out, std::size_t length) {
    for (; length >= 0x80; length >>= 7) out.push_back(static_cast<char>(0x80 | (length & 0x7f)));
    out.push_back(static_cast<char>(length));
}

// Reads a length written by putLength at text, moving text past it.
std::size_t takeLength(const char*& text) {
    std::size_t length = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*text++);
        length |= static_cast<std::size_t>(byte & 0x7f) << shift;
        if ((byte & 0x80) == 0) return length;
    }
}

int hexDigit(char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; }

// 32 lowercase hex digits into 16 bytes; anything else stays a text (so it reads back as given).
bool hexBytes(std::string_view text, std::array<std::uint8_t, 16>& into) {
    if (text.size() != 32) return false;
    for (std::size_t i = 0; i < 16; ++i) {
        const int high = hexDigit(text[2 * i]), low = hexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        into[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return true;
}

TextPool::Ref refIn(const std::array<std::uint8_t, 16>& packed) {
    TextPool::Ref ref = 0;
    std::memcpy(&ref, packed.data(), sizeof ref);
    return ref;
}

}  // namespace

// The empty text becomes Ref 0, the value a default Record has for its name.
TextPool::TextPool() { intern(""); }

TextPool::Ref TextPool::add(std::string_view text) {
    std::string length;
    putLength(length, text.size());
    const std::size_t need = length.size() + text.size();
    // A text and its length stay within one page, so view() can return one contiguous piece. After
    // an oversized text used_ exceeds kPage, so the next one opens a new page.
    if (pages_.empty() || used_.back() + need > kPage) {
        // A text longer than a page has one of its own.
        pages_.push_back(std::make_unique_for_overwrite<char[]>(std::max(kPage, need)));
        used_.push_back(0);
    }
    char* at = pages_.back().get() + used_.back();
    std::memcpy(at, length.data(), length.size());
    std::memcpy(at + length.size(), text.data(), text.size());
    // Page number above the low 20 bits, offset in them: offset 5 of page 2 is 2 << 20 | 5 =
    // 2097157. Taken before used_ moves on, as the offset is where this text begins.
    const Ref ref = static_cast<Ref>((pages_.size() - 1) << kPageBits | used_.back());
    used_.back() += need;
    bytes_ += need;
    return ref;
}

TextPool::Ref TextPool::intern(std::string_view text) {
    const std::uint64_t hash = textHash(text);
    if (const Interned* found = interned_.find(hash, [&](const Interned& e) { return view(e.ref) == text; })) return found->ref;
    const Ref ref = add(text);
    interned_.insert(hash, Interned{ref}, [this](const Interned& e) { return textHash(view(e.ref)); });
    return ref;
}

// The view points into the page itself. Pages stay put when pages_ grows, so it holds until the
// pool is destroyed or replaced.
std::string_view TextPool::view(Ref ref) const {
    const char* at = pages_[ref >> kPageBits].get() + (ref & (kPage - 1));
    const std::size_t length = takeLength(at);
    return {at, length};
}

// The caller has to keep the result as kKeyText or kPublicText, for nothing in the 16 bytes tells
// a Ref from an id. For a text, only the first four bytes mean anything.
bool DeviceTable::packId(std::string_view text, std::array<std::uint8_t, 16>& into) {
    into = {};
    if (hexBytes(text, into)) return false;
    const TextPool::Ref ref = texts_.add(text);
    std::memcpy(into.data(), &ref, sizeof ref);
    return true;
}

std::string DeviceTable::idText(const std::array<std::uint8_t, 16>& packed, bool text) const {
    if (text) return std::string(texts_.view(refIn(packed)));
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex(32, '0');
    for (std::size_t i = 0; i < 16; ++i) {
        hex[2 * i] = kDigits[packed[i] >> 4];
        hex[2 * i + 1] = kDigits[packed[i] & 15];
    }
    return hex;
}

// Hashes the content and not the Ref, so entries in byKey_ stay valid when dropped() gives the
// texts new Refs. Must agree with the hash in slotOfKey().
std::uint64_t DeviceTable::keyHash(Slot slot) const {
    const Record& r = records_[slot];
    return (r.flags & kKeyText) ? textHash(texts_.view(refIn(r.key))) : bytesHash(r.key);
}

DeviceTable::Slot DeviceTable::slotOfId(std::int64_t id) const {
    const SlotRef* found = byId_.find(mixBits(static_cast<std::uint64_t>(id)),
                                      [&](const SlotRef& e) { return this->id(e.slot) == id; });
    return found ? found->slot : kNone;
}

DeviceTable::Slot DeviceTable::slotOfKey(std::string_view key) const {
    std::array<std::uint8_t, 16> bytes{};
    const bool hex = hexBytes(key, bytes);
    // The two forms are disjoint: a key of 32 lowercase hex digits is stored as bytes, so it is
    // compared with packed keys alone, and any other key with texts alone.
    const SlotRef* found = byKey_.find(hex ? bytesHash(bytes) : textHash(key), [&](const SlotRef& e) {
        const Record& r = records_[e.slot];
        if (hex) return !(r.flags & kKeyText) && r.key == bytes;
        return (r.flags & kKeyText) && texts_.view(refIn(r.key)) == key;
    });
    return found ? found->slot : kNone;
}

DeviceTable::Slot DeviceTable::put(std::int64_t id, std::string_view key, const DeviceProfile& profile) {
    Slot slot = slotOfId(id);
    if (slot != kNone && idText(records_[slot].key, records_[slot].flags & kKeyText) != key) {
        // Erased while the record still has the old key, since keyHash() reads it from there; the
        // new key is hashed after packing.
        byKey_.erase(keyHash(slot), [slot](const SlotRef& e) { return e.slot == slot; },
                     [this](const SlotRef& e) { return keyHash(e.slot); });
        Record& r = records_[slot];
        const std::size_t old = (r.flags & kKeyText) ? texts_.view(refIn(r.key)).size() : 0;
        r.flags = static_cast<std::uint8_t>((r.flags & ~kKeyText) | (packId(key, r.key) ? kKeyText : 0));
        byKey_.insert(keyHash(slot), SlotRef{slot}, [this](const SlotRef& e) { return keyHash(e.slot); });
        dropped(old);
    }
    if (slot == kNone) {
        // The key is unique: a record still holding it belongs to a device that went.
        if (const Slot stale = slotOfKey(key); stale != kNone) forget(stale);
        if (free_.empty()) {
            slot = static_cast<Slot>(records_.size());
            records_.emplace_back();
        } else {
            slot = free_.back();
            free_.pop_back();
        }
        Record& r = records_[slot];
        r = Record{};
        // Flags are set as a whole here, so setId() and the public id, which add bits of their
        // own, must come after.
        r.flags = kLive | (packId(key, r.key) ? kKeyText : 0);
        setId(slot, id);
        r.publicId = {};
        r.place = internPlace(profile.game, profile.city, profile.country);
        r.name = texts_.add(profile.name);
        if (packId(profile.publicId, r.publicId)) r.flags |= kPublicText;
        byId_.insert(idHash(slot), SlotRef{slot}, [this](const SlotRef& e) { return idHash(e.slot); });
        byKey_.insert(keyHash(slot), SlotRef{slot}, [this](const SlotRef& e) { return keyHash(e.slot); });
        return slot;
    }
    if (const Place p = place(slot); p.game != profile.game) records_[slot].place = internPlace(profile.game, p.city, p.country);
    setShown(slot, profile.name, profile.city, profile.country);
    setPublicId(slot, profile.publicId);
    return slot;
}

std::int64_t DeviceTable::wideId(Slot slot) const {
    // Not checked for null: setId() gives an entry to each slot it marks kWideId, and forget()
    // removes both together.
    return wideIds_.find(mixBits(slot), [slot](const WideId& e) { return e.slot == slot; })->id;
}

void DeviceTable::setId(Slot slot, std::int64_t id) {
    Record& r = records_[slot];
    // 0 to 4294967295 fit the record; a negative id or 4294967296 goes to wideIds_. put() resets
    // the record first, so kWideId is clear on entry.
    if (id >= 0 && id <= static_cast<std::int64_t>(UINT32_MAX)) {
        r.id = static_cast<std::uint32_t>(id);
        return;
    }
    r.flags |= kWideId;
    wideIds_.insert(mixBits(slot), WideId{slot, id}, [](const WideId& e) { return mixBits(e.slot); });
}

void DeviceTable::reserve(std::size_t count) {
    records_.reserve(count);
    byId_.reserve(count, [this](const SlotRef& e) { return idHash(e.slot); });
    byKey_.reserve(count, [this](const SlotRef& e) { return keyHash(e.slot); });
}

void DeviceTable::forget(Slot slot) {
    // idHash() needs the wide id, so this erase precedes the one in wideIds_, and the flags are
    // cleared after all three.
    byId_.erase(idHash(slot), [slot](const SlotRef& e) { return e.slot == slot; },
                [this](const SlotRef& e) { return idHash(e.slot); });
    byKey_.erase(keyHash(slot), [slot](const SlotRef& e) { return e.slot == slot; },
                 [this](const SlotRef& e) { return keyHash(e.slot); });
    Record& r = records_[slot];
    if (r.flags & kWideId) wideIds_.erase(mixBits(slot), [slot](const WideId& e) { return e.slot == slot; },
                                          [](const WideId& e) { return mixBits(e.slot); });
    // The place is left out of the count, since other devices may share it.
    std::size_t unused = texts_.view(r.name).size();
    if (r.flags & kKeyText) unused += texts_.view(refIn(r.key)).size();
    if (r.flags & kPublicText) unused += texts_.view(refIn(r.publicId)).size();
    r.flags = 0;
    free_.push_back(slot);
    ++removals_;
    dropped(unused);
}

DeviceTable::Place DeviceTable::place(Slot slot) const {
    const std::string_view packed = texts_.view(records_[slot].place);
    const char* at = packed.data();
    Place place;
    for (std::string_view* part : {&place.game, &place.city}) {
        const std::size_t length = takeLength(at);
        *part = {at, length};
        at += length;
    }
    // Country has no length of its own and takes the rest: "g", "Rome", "IT" pack into 1+1+1+4+2 =
    // 9 bytes, 7 are read, 2 remain.
    place.country = {at, static_cast<std::size_t>(packed.data() + packed.size() - at)};
    return place;
}

// Lengths ahead of game and city keep "ab" + "c" apart from "a" + "bc", which would otherwise
// intern as one place.
TextPool::Ref DeviceTable::internPlace(std::string_view game, std::string_view city, std::string_view country) {
    std::string packed;
    putLength(packed, game.size());
    packed += game;
    putLength(packed, city.size());
    packed += city;
    packed += country;
    return texts_.intern(packed);
}

std::string_view DeviceTable::game(Slot slot) const { return place(slot).game; }

DeviceProfile DeviceTable::profile(Slot slot) const {
    const Record& r = records_[slot];
    const Place p = place(slot);
    return DeviceProfile{std::string(p.game), std::string(texts_.view(r.name)), std::string(p.city),
                         std::string(p.country), idText(r.publicId, r.flags & kPublicText)};
}

BoardEntry DeviceTable::entry(Slot slot, double score) const {
    const Record& r = records_[slot];
    const Place p = place(slot);
    return BoardEntry{std::string(texts_.view(r.name)), std::string(p.city), std::string(p.country),
                      idText(r.publicId, r.flags & kPublicText), score};
}

void DeviceTable::setShown(Slot slot, std::string_view name, std::string_view city, std::string_view country) {
    if (texts_.view(records_[slot].name) != name) {
        const std::size_t old = texts_.view(records_[slot].name).size();
        records_[slot].name = texts_.add(name);
        dropped(old);
    }
    // Read only now: the dropped() above may have replaced the pool, and a view taken before it
    // would dangle.
    const Place p = place(slot);
    if (p.city != city || p.country != country) {
        const std::size_t old = texts_.view(records_[slot].place).size();
        records_[slot].place = internPlace(std::string(p.game), city, country);
        dropped(old);  // perhaps still shared: at worst the pool is rebuilt early
    }
}

bool DeviceTable::shows(Slot slot, std::string_view name, std::string_view city, std::string_view country) const {
    const Place p = place(slot);
    return texts_.view(records_[slot].name) == name && p.city == city && p.country == country;
}

void DeviceTable::setPublicId(Slot slot, std::string_view publicId) {
    Record& r = records_[slot];
    if (idText(r.publicId, r.flags & kPublicText) == publicId) return;
    const std::size_t old = (r.flags & kPublicText) ? texts_.view(refIn(r.publicId)).size() : 0;
    r.flags = static_cast<std::uint8_t>((r.flags & ~kPublicText) | (packId(publicId, r.publicId) ? kPublicText : 0));
    dropped(old);
}

// Rebuilds when at least a mebibyte is unused and that is half the pool or more: with 3 MiB
// pooled, from 1.5 MiB on. Callers first point the record at its new text or clear its flags;
// otherwise the old text would be copied too.
void DeviceTable::dropped(std::size_t bytes) {
    unused_ += bytes;
    if (unused_ < kPage || unused_ * 2 < texts_.bytes()) return;
    TextPool fresh;
    const auto copy = [&](std::array<std::uint8_t, 16>& packed) {
        const TextPool::Ref ref = fresh.add(texts_.view(refIn(packed)));
        std::memcpy(packed.data(), &ref, sizeof ref);
    };
    for (Record& r : records_) {
        // A freed slot may hold Refs into a pool already replaced, so it must not be read.
        if (!(r.flags & kLive)) continue;
        r.name = fresh.add(texts_.view(r.name));
        r.place = fresh.intern(texts_.view(r.place));
        if (r.flags & kKeyText) copy(r.key);
        if (r.flags & kPublicText) copy(r.publicId);
    }
    texts_ = std::move(fresh);
    unused_ = 0;
}

}  // namespace service

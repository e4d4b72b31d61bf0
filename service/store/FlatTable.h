// An open-addressing table of small fixed-size entries (linear probing, removal by shifting
// back), sized to what it holds rather than to a power of two: a few bytes over the entries
// themselves, where a node map spends forty or more on each. Each call is given the hash and
// how to tell a match, so an entry may be a bare index into a table of its owner's. Also the
// storage the boards' big arrays share. Depends on POSIX mmap.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace service {

// Arrays of a mebibyte or more in pages of their own, given back to the system when freed. From
// malloc they would not be: once a large block is freed glibc serves the next ones from a
// thread's arena, so a table that grows on the writer thread leaves its old copy resident in
// the loader's.
template <typename T>
struct OwnPages {
    using value_type = T;
    static constexpr std::size_t kFrom = std::size_t{1} << 20;
    OwnPages() = default;
    template <typename U>
    OwnPages(const OwnPages<U>&) {}
    T* allocate(std::size_t count) {
        const std::size_t bytes = count * sizeof(T);
        if (bytes < kFrom) return static_cast<T*>(::operator new(bytes));
        void* pages = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED) throw std::bad_alloc();
        return static_cast<T*>(pages);
    }
    void deallocate(T* at, std::size_t count) {
        const std::size_t bytes = count * sizeof(T);
        if (bytes < kFrom) return ::operator delete(at);
        ::munmap(at, bytes);
    }
    template <typename U>
    bool operator==(const OwnPages<U>&) const { return true; }
};
template <typename T>
using BigArray = std::vector<T, OwnPages<T>>;

// A 64-bit mix whose high bits depend on every input bit (the table takes its place from them).
inline std::uint64_t mixBits(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ull;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// Entry{} is the empty entry; entry.empty() tells one.
template <typename Entry>
class FlatTable {
public:
    template <typename Match>
    const Entry* find(std::uint64_t hash, Match match) const {
        if (size_ == 0) return nullptr;
        for (std::size_t i = home(hash);; i = next(i)) {
            if (slots_[i].empty()) return nullptr;
            if (match(slots_[i])) return &slots_[i];
        }
    }
    template <typename Match>
    Entry* find(std::uint64_t hash, Match match) {
        return const_cast<Entry*>(static_cast<const FlatTable&>(*this).find(hash, match));
    }

    // entry must not be in the table yet.
    template <typename HashOf>
    void insert(std::uint64_t hash, const Entry& entry, HashOf hashOf) {
        if ((size_ + 1) * 100 > slots_.size() * kMaxLoadPercent) rehash(slots_.size() * 3 / 2 + 16, hashOf);
        std::size_t i = home(hash);
        while (!slots_[i].empty()) i = next(i);
        slots_[i] = entry;
        ++size_;
    }

    template <typename Match, typename HashOf>
    bool erase(std::uint64_t hash, Match match, HashOf hashOf) {
        Entry* found = find(hash, match);
        if (found == nullptr) return false;
        // Later entries of the run move up into the gap unless their home lies after it.
        std::size_t gap = static_cast<std::size_t>(found - slots_.data());
        for (std::size_t j = next(gap);; j = next(j)) {
            if (slots_[j].empty()) break;
            const std::size_t k = home(hashOf(slots_[j]));
            const bool stays = gap <= j ? (gap < k && k <= j) : (gap < k || k <= j);
            if (stays) continue;
            slots_[gap] = slots_[j];
            gap = j;
        }
        slots_[gap] = Entry{};
        --size_;
        return true;
    }

    // Room for count entries without growing.
    template <typename HashOf>
    void reserve(std::size_t count, HashOf hashOf) {
        const std::size_t wanted = count * 100 / kMaxLoadPercent + 1;
        if (wanted > slots_.size()) rehash(wanted, hashOf);
    }

    template <typename Visit>
    void forEach(Visit visit) const {
        for (const Entry& entry : slots_)
            if (!entry.empty()) visit(entry);
    }
    template <typename Visit>
    void forEach(Visit visit) {
        for (Entry& entry : slots_)
            if (!entry.empty()) visit(entry);
    }

    std::size_t size() const { return size_; }
    void clear() {
        slots_.clear();
        slots_.shrink_to_fit();
        size_ = 0;
    }

private:
    static constexpr std::size_t kMaxLoadPercent = 85;

    std::size_t home(std::uint64_t hash) const {
        return static_cast<std::size_t>((static_cast<unsigned __int128>(hash) * slots_.size()) >> 64);
    }
    std::size_t next(std::size_t i) const { return i + 1 == slots_.size() ? 0 : i + 1; }

    template <typename HashOf>
    void rehash(std::size_t capacity, HashOf hashOf) {
        BigArray<Entry> old(capacity);
        old.swap(slots_);
        for (const Entry& entry : old) {
            if (entry.empty()) continue;
            std::size_t i = home(hashOf(entry));
            while (!slots_[i].empty()) i = next(i);
            slots_[i] = entry;
        }
    }

    BigArray<Entry> slots_;
    std::size_t size_ = 0;
};

}  // namespace service

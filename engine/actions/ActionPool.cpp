#include "engine/actions/ActionPool.h"

#include <array>
#include <memory>
#include <new>
#include <vector>

// Under AddressSanitizer every action is a heap block of its own, so a use after free is caught.
#if defined(__SANITIZE_ADDRESS__)
#define ZORBOLT_ACTIONS_ON_THE_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZORBOLT_ACTIONS_ON_THE_HEAP 1
#endif
#endif

namespace engine::actionPool {
namespace {

// Blocks are 8-byte aligned, which every action's members need (doubles, pointers) and no
// more; a finer grain than the heap's 16 packs the chains closer.
constexpr std::size_t kGrain = 8;
constexpr std::size_t kLargest = 512;  // bigger objects (none of the engine's) use the heap
constexpr std::size_t kSlabBytes = 256 * 1024;

struct FreeBlock {
    FreeBlock* next;
};

class Pool {
public:
    void* allocate(std::size_t bytes) {
        const std::size_t size = rounded(bytes);
        if (size > kLargest) return ::operator new(bytes);
        FreeBlock*& free = free_[size / kGrain];
        if (free) {
            void* block = free;
            free = free->next;
            return block;
        }
        if (left_ < size) {
            slabs_.push_back(std::make_unique<std::byte[]>(kSlabBytes));
            next_ = slabs_.back().get();
            left_ = kSlabBytes;
        }
        void* block = next_;
        next_ += size;
        left_ -= size;
        return block;
    }
    void release(void* block, std::size_t bytes) {
        const std::size_t size = rounded(bytes);
        if (size > kLargest) return ::operator delete(block);
        FreeBlock*& free = free_[size / kGrain];
        free = new (block) FreeBlock{free};
    }

private:
    static std::size_t rounded(std::size_t bytes) { return (bytes + kGrain - 1) / kGrain * kGrain; }

    // The slabs stay for the process: actions come and go by the thousand every game.
    std::vector<std::unique_ptr<std::byte[]>> slabs_;
    std::byte* next_ = nullptr;
    std::size_t left_ = 0;
    std::array<FreeBlock*, kLargest / kGrain + 1> free_{};
};

Pool& pool() {
    static Pool* const instance = new Pool();  // never destroyed: actions may outlive statics
    return *instance;
}

}  // namespace

#ifdef ZORBOLT_ACTIONS_ON_THE_HEAP
void* allocate(std::size_t bytes) { return ::operator new(bytes); }
void release(void* block, std::size_t) { ::operator delete(block); }
#else
void* allocate(std::size_t bytes) { return pool().allocate(bytes); }
void release(void* block, std::size_t bytes) { pool().release(block, bytes); }
#endif

}  // namespace engine::actionPool

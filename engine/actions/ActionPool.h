// Where actions live: memory handed out from large slabs in the order actions are made, so a
// node's chain of actions (a repeat, its sequence, the sequence's parts) lies together and the
// actions of nodes made one after another lie one after another. A frame then walks them almost
// in order instead of chasing pointers across the heap. Freed blocks are reused by size. Used
// from the engine's one thread, like the rest of it. Depends on nothing.
#pragma once

#include <cstddef>

namespace engine::actionPool {

void* allocate(std::size_t bytes);
void release(void* block, std::size_t bytes);

// For the lists inside actions (a sequence's parts), so they lie beside their action too.
template <class T>
struct Allocator {
    using value_type = T;
    Allocator() = default;
    template <class U>
    Allocator(const Allocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(actionPool::allocate(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) { actionPool::release(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const Allocator<U>&) const { return true; }
};

}  // namespace engine::actionPool

// Reference counting for every engine object, with the end-of-frame autorelease pool.
// Depends on nothing; the director drains the pool once per frame.
#pragma once

#include <cstddef>
#include <vector>

namespace engine {

class Ref {
public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    void retain();
    void release();
    // Gives up the creator's reference at the end of the current frame.
    Ref* autorelease();
    unsigned referenceCount() const { return refs_; }

    // Objects alive right now; leak and soak tests compare it over time.
    static std::size_t liveCount();

protected:
    Ref();
    virtual ~Ref();

private:
    unsigned refs_ = 1;
};

// The pool of objects waiting for their autorelease; one per process.
class AutoreleasePool {
public:
    static AutoreleasePool& instance();
    void add(Ref* object) { pending_.push_back(object); }
    // Releases everything added so far, including what releasing adds meanwhile.
    void drain();
    std::size_t size() const { return pending_.size(); }

private:
    std::vector<Ref*> pending_;
};

// Holds one reference for as long as it lives; for C++ code that keeps an engine object.
template <class T>
class RefPtr {
public:
    RefPtr() = default;
    RefPtr(T* object) : p_(object) { if (p_) p_->retain(); }
    RefPtr(const RefPtr& other) : RefPtr(other.p_) {}
    RefPtr(RefPtr&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
    RefPtr& operator=(RefPtr other) noexcept { std::swap(p_, other.p_); return *this; }
    ~RefPtr() { if (p_) p_->release(); }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

// The create pattern: a new autoreleased object whose init() succeeded, or null.
template <class T, class... Args>
T* createInitialised(Args&&... args) {
    T* object = new T();
    if (!object->init(static_cast<Args&&>(args)...)) {
        object->release();
        return nullptr;
    }
    object->autorelease();
    return object;
}

}  // namespace engine

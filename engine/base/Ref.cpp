// Reference counting and the autorelease pool.
#include "engine/base/Ref.h"

#include <cassert>

namespace engine {
namespace {
std::size_t gLive = 0;
}

Ref::Ref() { ++gLive; }
Ref::~Ref() { --gLive; }

void Ref::retain() { ++refs_; }

void Ref::release() {
    assert(refs_ > 0);
    if (--refs_ == 0) delete this;
}

Ref* Ref::autorelease() {
    AutoreleasePool::instance().add(this);
    return this;
}

std::size_t Ref::liveCount() { return gLive; }

AutoreleasePool& AutoreleasePool::instance() {
    static AutoreleasePool pool;
    return pool;
}

void AutoreleasePool::drain() {
    // Releasing may autorelease more objects; those wait for the next frame.
    std::vector<Ref*> batch;
    batch.swap(pending_);
    for (Ref* object : batch) object->release();
}

}  // namespace engine

// Libraries opened on first use.
#include "engine/platform/LazyLibrary.h"

#include <dlfcn.h>

#include <mutex>

#include "engine/platform/Log.h"

namespace engine {
namespace {

// Look-ups may come from the network thread as well as the main one.
std::mutex& openingLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

void* LazyLibrary::symbol(const char* name) {
    const std::lock_guard<std::mutex> guard(openingLock());
    if (!tried_) {
        tried_ = true;
        handle_ = dlopen(file_, RTLD_NOW | RTLD_LOCAL);
        if (!handle_) logf(LogPriority::Error, "Libraries", "cannot load %s: %s", file_, dlerror());
    }
    if (!handle_) return nullptr;
    void* found = dlsym(handle_, name);
    if (!found) logf(LogPriority::Error, "Libraries", "%s has no %s", file_, name);
    return found;
}

}  // namespace engine

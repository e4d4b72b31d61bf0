// A shared library opened on first use rather than at start-up: the desktop's sound and
// network libraries (with the dozens they pull in) cost a headless run time to load and are
// never used there. The stand-in functions a module defines under the library's own names
// look their real ones up here. Depends on the dynamic loader and Log.
#pragma once

namespace engine {

class LazyLibrary {
public:
    // file: the library's run-time name (its soname), e.g. "libcurl.so.4".
    explicit LazyLibrary(const char* file) : file_(file) {}
    LazyLibrary(const LazyLibrary&) = delete;
    LazyLibrary& operator=(const LazyLibrary&) = delete;

    // The real function of that name, the library opened on the first call; null when the
    // library or the function is missing (logged once).
    template <class Function>
    Function find(const char* name) {
        return reinterpret_cast<Function>(symbol(name));
    }

private:
    void* symbol(const char* name);

    const char* file_;
    void* handle_ = nullptr;
    bool tried_ = false;
};

}  // namespace engine

// Defines the stand-in for one function of a lazily opened library, under the function's own
// name (so its callers and their headers stay as they are): it calls the real function, or,
// without the library, returns failed (void() for a function returning nothing).
#define ZORBOLT_LAZY_FUNCTION(library, result, name, parameters, arguments, failed) \
    extern "C" result name parameters {                                            \
        static const auto real = (library).find<result(*) parameters>(#name);      \
        return real ? real arguments : failed;                                     \
    }

#include "host/jni/JniStubs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "host/jni/JniSlots.inc"

namespace host {
namespace {

// A function name as a template argument, so that every stub is a function of its own.
template <std::size_t N>
struct SlotName {
    constexpr SlotName(const char (&name)[N]) { std::copy_n(name, N, text); }
    char text[N];
};

[[noreturn]] void unsupported(const char* function) {
    std::fprintf(stderr, "JNI function %s is not served by the desktop Java part\n", function);
    std::fflush(stderr);
    std::abort();
}

// The stub has exactly the slot's type, variadic slots included.
template <SlotName Name, typename Slot>
struct Stub;
template <SlotName Name, typename R, typename... Args>
struct Stub<Name, R (*)(Args...)> {
    static R call(Args...) { unsupported(Name.text); }
};
template <SlotName Name, typename R, typename... Args>
struct Stub<Name, R (*)(Args..., ...)> {
    static R call(Args..., ...) { unsupported(Name.text); }
};

#define ZORBOLT_COUNT_SLOT(name) +1
// Four reserved pointers open the environment table and three the invocation table; the
// generated list must cover every other slot, or a new JDK's header added one.
static_assert(sizeof(JNINativeInterface_) == (4 ZORBOLT_JNI_ENV_SLOTS(ZORBOLT_COUNT_SLOT)) * sizeof(void*));
static_assert(sizeof(JNIInvokeInterface_) == (3 ZORBOLT_JNI_VM_SLOTS(ZORBOLT_COUNT_SLOT)) * sizeof(void*));
#undef ZORBOLT_COUNT_SLOT

}  // namespace

#define ZORBOLT_FILL_SLOT(name) table.name = Stub<#name, decltype(table.name)>::call;

void fillUnsupported(JNINativeInterface_& table) { ZORBOLT_JNI_ENV_SLOTS(ZORBOLT_FILL_SLOT) }

void fillUnsupported(JNIInvokeInterface_& table) { ZORBOLT_JNI_VM_SLOTS(ZORBOLT_FILL_SLOT) }

#undef ZORBOLT_FILL_SLOT

void jniFatal(std::string_view function, std::string_view what) {
    std::fprintf(stderr, "JNI error in %.*s: %.*s\n", static_cast<int>(function.size()), function.data(),
                 static_cast<int>(what.size()), what.data());
    std::fflush(stderr);
    std::abort();
}

}  // namespace host

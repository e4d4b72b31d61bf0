#include "engine/base/NumberText.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace engine {
namespace {

template <class Number>
std::string shortest(Number value) {
    char buffer[64];
#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 15000
    // The browser build's libc++ has no floating-point to_chars: the fewest significant digits
    // that read back as the same value.
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(buffer, sizeof buffer, "%.*g", digits, static_cast<double>(value));
        if (static_cast<Number>(std::strtod(buffer, nullptr)) == value) break;
    }
    return buffer;
#else
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
#endif
}

}  // namespace

std::string shortestText(double value) { return shortest(value); }
std::string shortestText(float value) { return shortest(value); }

}  // namespace engine

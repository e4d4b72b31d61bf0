// The std::ranges algorithms for the browser build's libc++ 14, which has the ranges library
// but not yet its algorithms: each forwards a whole range to the iterator algorithm of the same
// name. Force-included into the browser build's C++ only (host/web/Dependencies.cmake), so the
// shared code is written as for the desktop's compiler. Depends on the standard library.
#pragma once

#include <algorithm>
#include <ranges>
#include <utility>

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 15000
namespace std::ranges {

#define ZORBOLT_RANGE_ALGORITHM(name)                                                              \
    template <class Range, class... Args>                                                          \
    constexpr auto name(Range&& range, Args&&... args) {                                           \
        return std::name(std::ranges::begin(range), std::ranges::end(range), std::forward<Args>(args)...); \
    }
ZORBOLT_RANGE_ALGORITHM(all_of)
ZORBOLT_RANGE_ALGORITHM(any_of)
ZORBOLT_RANGE_ALGORITHM(none_of)
ZORBOLT_RANGE_ALGORITHM(find)
ZORBOLT_RANGE_ALGORITHM(find_if)
ZORBOLT_RANGE_ALGORITHM(find_if_not)
ZORBOLT_RANGE_ALGORITHM(count)
ZORBOLT_RANGE_ALGORITHM(count_if)
ZORBOLT_RANGE_ALGORITHM(sort)
ZORBOLT_RANGE_ALGORITHM(stable_sort)
ZORBOLT_RANGE_ALGORITHM(replace)
ZORBOLT_RANGE_ALGORITHM(replace_if)
ZORBOLT_RANGE_ALGORITHM(fill)
ZORBOLT_RANGE_ALGORITHM(reverse)
ZORBOLT_RANGE_ALGORITHM(min_element)
ZORBOLT_RANGE_ALGORITHM(max_element)
ZORBOLT_RANGE_ALGORITHM(lower_bound)
ZORBOLT_RANGE_ALGORITHM(upper_bound)
ZORBOLT_RANGE_ALGORITHM(binary_search)
#undef ZORBOLT_RANGE_ALGORITHM

}  // namespace std::ranges
#endif

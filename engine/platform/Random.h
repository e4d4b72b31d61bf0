// The platform's random source: a uniformly distributed unsigned 32-bit number per draw.
// Seedable, so headless runs repeat exactly. Depends on the standard library.
#pragma once

#include <cstdint>
#include <random>

namespace engine {

class Random {
public:
    static Random& instance();
    void seed(std::uint32_t value) { generator_.seed(value); }
    std::uint32_t next() { return static_cast<std::uint32_t>(generator_()); }

private:
    std::mt19937 generator_{5489u};
};

}  // namespace engine

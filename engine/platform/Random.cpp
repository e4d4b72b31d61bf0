// The process's one random source.
#include "engine/platform/Random.h"

namespace engine {

Random& Random::instance() {
    static Random random;
    return random;
}

}  // namespace engine

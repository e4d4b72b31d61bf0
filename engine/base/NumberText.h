// The shortest decimal text that reads back as the same float or double (0.65, not
// 0.6499999761581421), for the JSON the engine and the host write. Depends on the standard
// library only.
#pragma once

#include <string>

namespace engine {

// value must be finite.
std::string shortestText(double value);
std::string shortestText(float value);

}  // namespace engine

// Where the packaged pictures, fonts, music and configuration are: next to the program, under
// its install prefix, or in the source tree it was built from. Depends on the standard library.
#pragma once

#include <string>

namespace host {

// The first existing candidate: $ZORBOLT_ASSETS, <program dir>/assets,
// <program dir>/../share/zorbolt, then the build's source tree. "" when none exists. The
// program's folder is the running executable's; programPath (argv[0]) only where the system
// does not tell it.
std::string findAssetRoot(const std::string& programPath);

}  // namespace host

// Font families in the browser: the page packs Liberation Sans regular and bold (Arial's
// metric twin, the font fontconfig gives the desktop for the game's "Arial" and "Arial Bold")
// at their Debian paths, so the frames match the desktop's. Every other family and style
// gets the nearest of the two: the download stays small.
#include <strings.h>

#include <array>

#include "engine/render/FamilyMatch.h"

namespace engine {
namespace {

constexpr const char* kLiberation = "/usr/share/fonts/truetype/liberation/LiberationSans-";

bool isSansFamily(const std::string& family) {
    constexpr std::array names{"arial", "liberation sans", "helvetica", "sans", "sans-serif"};
    for (const char* name : names)
        if (strcasecmp(family.c_str(), name) == 0) return true;
    return false;
}

}  // namespace

std::string matchFamilyFile(const FamilyQuery& query) {
    const bool bold = query.bold || !isSansFamily(query.family);
    return std::string(kLiberation) + (bold ? "Bold" : "Regular") + ".ttf";
}

void releaseFamilyMatcher() {}

}  // namespace engine

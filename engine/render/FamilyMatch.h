// Font families to font files, for Fonts: fontconfig on the desktop; in the browser, which has
// none, a fixed table of the fonts packed with the game at the paths Debian gives them.
// Depends on fontconfig (desktop) or the standard library (browser).
#pragma once

#include <string>

namespace engine {

struct FamilyQuery {
    enum class Slant { roman, italic, oblique };
    std::string family;  // without its style words: "Arial"
    bool bold = false;
    Slant slant = Slant::roman;
};

// The file that draws the family best, or "" when nothing answers.
std::string matchFamilyFile(const FamilyQuery& query);
// Frees what the matcher loaded (once, at the end, when it was used).
void releaseFamilyMatcher();

// The file used when no family matches at all.
inline constexpr const char* kLastResortFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

}  // namespace engine

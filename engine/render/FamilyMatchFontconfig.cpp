// Font families through fontconfig, as the desktop configures it.
#include <fontconfig/fontconfig.h>

#include "engine/render/FamilyMatch.h"

namespace engine {

// Turns a query into a fontconfig pattern, completes it and copies out the file path of the best
// match. fontconfig picks the nearest font it has, so an unknown family usually still yields a
// file; "" comes back when the pattern, the match or its path is missing.
std::string matchFamilyFile(const FamilyQuery& query) {
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return {};
    const int slant = query.slant == FamilyQuery::Slant::italic    ? FC_SLANT_ITALIC
                      : query.slant == FamilyQuery::Slant::oblique ? FC_SLANT_OBLIQUE
                                                                   : FC_SLANT_ROMAN;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(query.family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, query.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, slant);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // FcFontMatch needs both substitutions first: the configuration's rules, then defaults for
    // fields still unset.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    std::string file;
    FcChar8* path = nullptr;
    // path points into match, so it is copied before match is destroyed.
    if (match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
        file = reinterpret_cast<const char*>(path);
    if (match) FcPatternDestroy(match);
    return file;
}

void releaseFamilyMatcher() { FcFini(); }

}  // namespace engine

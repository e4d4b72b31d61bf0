// Font look-up and the open-font cache.
#include "engine/render/Fonts.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <vector>

#include "engine/platform/Files.h"
#include "engine/render/FamilyMatch.h"
#include "engine/platform/Log.h"

namespace engine {
namespace {

constexpr const char* kTag = "Fonts";
// A font is opened at eight times its size at 9 dpi: FreeType sizes it in whole points
// times dpi / 72, so this keeps sizes such as 38.5 points exact.
constexpr int kSizeSteps = 8;
constexpr unsigned kDpi = 72 / kSizeSteps;

bool endsWithNoCase(const std::string& text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                      });
}

bool isFontFile(const std::string& name) {
    return name.find('/') != std::string::npos || endsWithNoCase(name, ".ttf") || endsWithNoCase(name, ".otf") ||
           endsWithNoCase(name, ".ttc");
}

// The family and style a name asks for: trailing words may name a style ("Arial Bold").
FamilyQuery parseFamily(std::string family) {
    FamilyQuery query;
    for (bool more = true; more;) {
        more = false;
        for (const auto& [word, weight, slant] :
             {std::tuple{" bold", 1, -1}, std::tuple{" italic", -1, int(FamilyQuery::Slant::italic)},
              std::tuple{" oblique", -1, int(FamilyQuery::Slant::oblique)}, std::tuple{" regular", 0, -1}}) {
            if (family.size() > std::string_view(word).size() && endsWithNoCase(family, word)) {
                family.resize(family.size() - std::string_view(word).size());
                if (weight >= 0) query.bold = weight == 1;
                if (slant >= 0) query.slant = static_cast<FamilyQuery::Slant>(slant);
                more = true;
            }
        }
    }
    query.family = std::move(family);
    return query;
}

std::string matchFamily(const std::string& name) {
    std::string file = matchFamilyFile(parseFamily(name));
    std::error_code error;
    return !file.empty() && std::filesystem::is_regular_file(file, error) ? file : std::string();
}

}  // namespace

std::optional<DigitMetrics> DigitMetrics::measure(TTF_Font* font) {
    DigitMetrics metrics;
    for (int d = 0; d < 10; ++d) {
        int minY = 0, maxY = 0;
        if (TTF_GlyphMetrics32(font, static_cast<Uint32>('0' + d), &metrics.minX_[d], &metrics.maxX_[d], &minY, &maxY,
                               &metrics.advance_[d]) != 0)
            return std::nullopt;
    }
    // Kerning or a shaping rule between two digits would show in a pair.
    char text[3] = {};
    for (int first = 0; first < 10; ++first)
        for (int second = -1; second < 10; ++second) {
            text[0] = static_cast<char>('0' + first);
            text[1] = second < 0 ? '\0' : static_cast<char>('0' + second);
            int w = 0, h = 0;
            if (TTF_SizeUTF8(font, text, &w, &h) != 0 || w != metrics.width(text)) return std::nullopt;
        }
    return metrics;
}

// The library's width of a line: from the leftmost ink (or the start) to the rightmost ink or
// the end of the last advance, whichever lies further.
int DigitMetrics::width(std::string_view digits) const {
    int x = 0, left = 0, right = 0;
    for (const char c : digits) {
        const auto d = static_cast<std::size_t>(c - '0');
        left = std::min(left, x + minX_[d]);
        right = std::max(right, x + maxX_[d]);
        x += advance_[d];
    }
    return std::max(right, x) - left;
}

Fonts& Fonts::instance() {
    static Fonts fonts;
    return fonts;
}

Fonts::Fonts() {
    ready_ = TTF_Init() == 0;
    if (!ready_) logf(LogPriority::Error, kTag, "TrueType start-up failed: %s", TTF_GetError());
}

Fonts::~Fonts() {
    open_.clear();
    if (ready_) TTF_Quit();
    if (usedFontconfig_) releaseFamilyMatcher();
}

void Fonts::reportOnce(const std::string& what, const std::string& name) {
    if (reported_.insert(what + '\n' + name).second)
        logf(LogPriority::Warn, kTag, "%s \"%s\"", what.c_str(), name.c_str());
}

std::string Fonts::resolve(const std::string& name) {
    if (name.empty()) {
        reportOnce("missing font", name);
        return {};
    }
    if (isFontFile(name)) {
        std::string path = Files::instance().fullPathFor(name);
        if (path.empty()) reportOnce("missing font", name);
        return path;
    }
    if (const auto it = families_.find(name); it != families_.end()) return it->second;
    std::string path = matches_.find(name);
    if (path.empty()) {
        usedFontconfig_ = true;
        path = matchFamily(name);
        if (path.empty()) path = matchFamily("DejaVu Sans Bold");
        if (!path.empty()) matches_.remember(name, path);
    }
    std::error_code error;
    if (path.empty() && std::filesystem::is_regular_file(kLastResortFontFile, error)) path = kLastResortFontFile;
    if (path.empty()) reportOnce("no font for", name);
    families_.emplace(name, path);
    return path;
}

TTF_Font* Fonts::open(const std::string& path, float pointSize) {
    if (!ready_ || path.empty() || !(pointSize > 0)) return nullptr;
    const int steps = static_cast<int>(std::lround(std::min(pointSize, 1000.0f) * kSizeSteps));
    if (steps <= 0) return nullptr;
    const auto key = std::pair{path, steps};
    if (const auto it = open_.find(key); it != open_.end()) return it->second.get();
    TTF_Font* font = TTF_OpenFontDPI(path.c_str(), steps, kDpi, kDpi);
    if (!font) reportOnce("unreadable font", path);
    // A font that failed stays null in the cache so that it is not tried every frame.
    open_.emplace(key, std::unique_ptr<TTF_Font, FontCloser>(font));
    return font;
}

const DigitMetrics* Fonts::digitMetrics(TTF_Font* font) {
    auto it = digits_.find(font);
    if (it == digits_.end()) it = digits_.emplace(font, DigitMetrics::measure(font)).first;
    return it->second ? &*it->second : nullptr;
}

}  // namespace engine

// TrueType fonts for labels and the text drawing of a backend: font names resolved to files
// and open fonts cached by (file, size). Family names ("Arial Bold") go through fontconfig,
// file names ("fonts/x.ttf") through the resource search paths; fontconfig's answers are
// remembered across runs (FontMatchCache). Depends on SDL2_ttf, fontconfig, FontMatchCache,
// Files and Log; owns TTF_Init/TTF_Quit for the process.
#pragma once

#include <SDL2/SDL_ttf.h>

#include "engine/render/FontMatchCache.h"

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace engine {

// The width of a line of digits (a height, a score) from each digit's metrics, added up the
// way the library measures a line, without shaping it again. Made per font, and only for a
// font whose own widths of every digit and every pair of digits agree with the sum.
class DigitMetrics {
public:
    static std::optional<DigitMetrics> measure(TTF_Font* font);
    // digits holds only '0'..'9'.
    int width(std::string_view digits) const;

private:
    std::array<int, 10> minX_{}, maxX_{}, advance_{};
};

class Fonts {
public:
    static Fonts& instance();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;
    ~Fonts();

    // The font file for a name, or "" when there is none (logged the first time). A name
    // with a '/' or a font-file extension is a file; any other is a family with an optional
    // style ("Arial Bold" = family Arial, bold), matched by fontconfig (Arial gives its
    // metric twin Liberation Sans), falling back on DejaVu Sans Bold.
    std::string resolve(const std::string& name);
    // The font of a file at a size in points (kept to 1/8 point), or null when it cannot be
    // opened (logged the first time). The font stays open as long as the process.
    TTF_Font* open(const std::string& path, float pointSize);
    // The digit metrics of an open font, made on first use; null when its digits must be
    // shaped like any text.
    const DigitMetrics* digitMetrics(TTF_Font* font);

private:
    Fonts();
    void reportOnce(const std::string& what, const std::string& name);

    struct FontCloser {
        void operator()(TTF_Font* font) const { TTF_CloseFont(font); }
    };
    bool ready_ = false;
    bool usedFontconfig_ = false;
    std::unordered_map<std::string, std::string> families_;  // family name -> file
    FontMatchCache matches_{FontMatchCache::defaultFile()};
    std::map<std::pair<std::string, int>, std::unique_ptr<TTF_Font, FontCloser>> open_;
    std::unordered_set<std::string> reported_;
    std::unordered_map<TTF_Font*, std::optional<DigitMetrics>> digits_;
};

}  // namespace engine

// The rendered images of label lines: each line of text in a font at a size is rendered once
// (white, so any colour tints it) and kept while labels keep drawing it; lines unused for a
// while are freed. Depends on SDL2, SDL2_ttf (through Fonts) and Log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

struct SDL_Renderer;
struct SDL_Texture;

namespace engine {

class TextCache {
public:
    // Images unused for this many drawn frames are freed.
    static constexpr std::uint64_t kKeepFrames = 120;

    explicit TextCache(SDL_Renderer* renderer) : renderer_(renderer) {}
    ~TextCache();
    TextCache(const TextCache&) = delete;
    TextCache& operator=(const TextCache&) = delete;

    // The image of one line, or null when it cannot be rendered (logged once).
    SDL_Texture* line(const std::string& fontPath, float pointSize, const std::string& text);
    // Closes a drawn frame and frees the images left unused too long.
    void endFrame();

    // Lines rendered so far: a frame that redraws the same labels adds none.
    std::size_t renderCount() const { return renders_; }

private:
    struct Entry {
        SDL_Texture* texture;
        std::uint64_t lastUsed;
    };
    SDL_Renderer* renderer_;
    std::unordered_map<std::string, Entry> entries_;
    std::uint64_t frame_ = 0;
    std::size_t renders_ = 0;
};

}  // namespace engine

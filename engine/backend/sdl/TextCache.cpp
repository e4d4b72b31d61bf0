// Label lines rendered through SDL2_ttf and kept as textures.
#include "engine/backend/sdl/TextCache.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <cmath>

#include "engine/platform/Log.h"
#include "engine/render/Fonts.h"

namespace engine {

TextCache::~TextCache() {
    for (auto& [key, entry] : entries_)
        if (entry.texture) SDL_DestroyTexture(entry.texture);
}

SDL_Texture* TextCache::line(const std::string& fontPath, float pointSize, const std::string& text) {
    // Sizes are kept to 1/8 point, as the fonts are.
    std::string key = fontPath;
    key += '\n';
    key += std::to_string(std::lround(pointSize * 8));
    key += '\n';
    key += text;
    if (auto it = entries_.find(key); it != entries_.end()) {
        it->second.lastUsed = frame_;
        return it->second.texture;
    }
    SDL_Texture* texture = nullptr;
    TTF_Font* font = Fonts::instance().open(fontPath, pointSize);
    SDL_Surface* surface = font ? TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{255, 255, 255, 255}) : nullptr;
    if (surface) {
        texture = SDL_CreateTextureFromSurface(renderer_, surface);
        SDL_FreeSurface(surface);
    }
    ++renders_;
    if (texture) {
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    } else {
        logf(LogPriority::Warn, "Text", "cannot render \"%.60s\" in %s: %s", text.c_str(), fontPath.c_str(),
             SDL_GetError());
    }
    // A failure is kept too, so a broken line is reported once and not retried every frame.
    entries_.emplace(std::move(key), Entry{texture, frame_});
    return texture;
}

void TextCache::endFrame() {
    ++frame_;
    std::erase_if(entries_, [&](const auto& item) {
        if (frame_ - item.second.lastUsed <= kKeepFrames) return false;
        if (item.second.texture) SDL_DestroyTexture(item.second.texture);
        return true;
    });
}

}  // namespace engine

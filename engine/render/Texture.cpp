// The texture cache and the picture-size probe.
#include "engine/render/Texture.h"

#include <SDL2/SDL_image.h>

#include <array>
#include <fstream>
#include <vector>

#include "engine/platform/Files.h"
#include "engine/platform/Log.h"

namespace engine {
namespace {

// Hands out one shared texture record per picture name. addImage asks the cache first, then
// resolves the name to a path and has readPictureSize measure the file: 24 bytes suffice for a
// PNG, while other formats are decoded in full. A measured record stays in the map until
// removeUnusedTextures finds that nobody else holds it. A failed one is handed out empty and not
// stored; only its name is remembered, which keeps the log from repeating.
constexpr std::array<unsigned char, 8> kPngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// The shifted bytes are widened first, because a plain byte promotes to signed int and a high one
// moved up by 24 bits would not fit. The bytes 00 00 01 40 give 256 + 64 = 320.
std::uint32_t bigEndian32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// A PNG starts with its signature and the IHDR chunk: length, "IHDR", width, height.
bool readPngHeader(const std::string& path, int& width, int& height) {
    std::ifstream in(path, std::ios::binary);
    std::array<unsigned char, 24> head{};
    if (!in.read(reinterpret_cast<char*>(head.data()), head.size())) return false;
    if (!std::equal(kPngSignature.begin(), kPngSignature.end(), head.begin())) return false;
    if (std::string_view(reinterpret_cast<const char*>(head.data()) + 12, 4) != "IHDR") return false;
    // The 8-byte signature, the 4-byte length and the 4-byte chunk type put the width at offset 16
    // and the height at 20.
    const std::uint32_t w = bigEndian32(head.data() + 16), h = bigEndian32(head.data() + 20);
    // PNG allows up to 2^31 - 1; no picture of ours comes near that, but bad input must not wrap.
    constexpr std::uint32_t kLimit = 1u << 16;
    if (w == 0 || h == 0 || w > kLimit || h > kLimit) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

}  // namespace

bool readPictureSize(const std::string& path, int& width, int& height) {
    if (readPngHeader(path, width, height)) return true;
    // A PNG whose header was refused above also lands here, so the decoder has the last word.
    SDL_Surface* surface = IMG_Load(path.c_str());
    if (!surface) return false;
    width = surface->w;
    height = surface->h;
    SDL_FreeSurface(surface);
    return width > 0 && height > 0;
}

TextureCache& TextureCache::instance() {
    static TextureCache cache;
    return cache;
}

Texture* TextureCache::find(const std::string& file) const {
    const auto it = textures_.find(file);
    return it == textures_.end() ? nullptr : it->second.get();
}

Texture* TextureCache::addImage(const std::string& file) {
    if (Texture* cached = find(file)) return cached;
    const std::string path = file.empty() ? std::string() : Files::instance().fullPathFor(file);
    int width = 0, height = 0;
    if (path.empty() || !readPictureSize(path, width, height)) {
        if (reportedMissing_.insert(file).second)
            logf(LogPriority::Warn, "TextureCache", "%s picture \"%s\"", path.empty() ? "missing" : "unreadable",
                 file.c_str());
        auto* empty = new Texture(file, path, 0, 0);
        empty->autorelease();
        return empty;
    }
    auto* texture = new Texture(file, path, width, height);
    // The record is born with one reference and the RefPtr adds a second, so the release below
    // leaves the count of 1 that removeUnusedTextures looks for.
    textures_.emplace(file, RefPtr<Texture>(texture));
    texture->release();  // the cache's RefPtr holds the one reference
    return texture;
}

void TextureCache::removeUnusedTextures() {
    std::erase_if(textures_, [](const auto& entry) { return entry.second->referenceCount() == 1; });
}

void TextureCache::dropBackendData() {
    for (auto& [file, texture] : textures_) texture->setBackendData(nullptr);
}

}  // namespace engine

// The plain SDL program the frame benchmarks measure the engine against: it is told only what a
// hand-written game would know (each picture or text, its place, turn, mirror, tint and opacity,
// read from a dump of the scene) and draws it the best way SDL offers: pictures without alpha
// converted to the canvas format and copied unblended, one SDL_RenderCopy per upright picture
// (nine for a nine-slice) and one textured quad per turned one, each text rendered once. Depends on SDL2, SDL2_image, SDL2_ttf, RapidJSON and
// the engine's Files and Fonts (to find what the dump names).
#pragma once

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <SDL2/SDL_ttf.h>

#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/platform/Files.h"
#include "engine/render/Fonts.h"

namespace bench {

// What the plain program draws: a texture at a place, turned and mirrored, with a tint; a
// nine-slice as its nine parts (source and destination rectangles, upright).
struct Item {
    SDL_Texture* texture;
    SDL_FRect where;
    double degrees;
    bool mirrored;
    SDL_Color tint;
    std::vector<std::pair<SDL_Rect, SDL_FRect>> slices;
};

// The plain SDL program: pictures and texts loaded once, then every frame is a clear and one
// copy per item.
class PlainFrame {
public:
    PlainFrame(SDL_Renderer* sdl, const rapidjson::Value& scene, float designHeight)
        : sdl_(sdl), designHeight_(designHeight) {
        collect(scene, 0, 1, 1);
    }
    ~PlainFrame() {
        for (auto& [name, texture] : textures_) SDL_DestroyTexture(texture);
    }
    PlainFrame(const PlainFrame&) = delete;
    PlainFrame& operator=(const PlainFrame&) = delete;

    void draw() {
        SDL_SetRenderDrawColor(sdl_, 0, 0, 0, 255);
        SDL_RenderClear(sdl_);
        for (const Item& item : items_) {
            SDL_SetTextureColorMod(item.texture, item.tint.r, item.tint.g, item.tint.b);
            SDL_SetTextureAlphaMod(item.texture, item.tint.a);
            if (!item.slices.empty())
                for (const auto& [from, to] : item.slices) SDL_RenderCopyF(sdl_, item.texture, &from, &to);
            else if (item.degrees == 0 && !item.mirrored)
                SDL_RenderCopyF(sdl_, item.texture, nullptr, &item.where);
            else
                drawTurned(item);
        }
        SDL_RenderFlush(sdl_);
    }
    std::size_t itemCount() const { return items_.size(); }

private:
    // A turned or mirrored picture as one quad of two triangles: SDL's software renderer draws
    // that several times faster than SDL_RenderCopyEx, which makes a turned copy of the picture.
    void drawTurned(const Item& item) {
        const float cx = item.where.x + item.where.w / 2, cy = item.where.y + item.where.h / 2;
        const double radians = item.degrees * M_PI / 180.0;
        const float c = static_cast<float>(std::cos(radians)), s = static_cast<float>(std::sin(radians));
        const float hw = item.where.w / 2, hh = item.where.h / 2;
        const float u0 = item.mirrored ? 1.0f : 0.0f, u1 = 1.0f - u0;
        const float corners[4][4] = {{-hw, -hh, u0, 0}, {hw, -hh, u1, 0}, {-hw, hh, u0, 1}, {hw, hh, u1, 1}};
        SDL_Vertex quad[4];
        for (int i = 0; i < 4; ++i) {
            const float x = corners[i][0], y = corners[i][1];
            quad[i] = SDL_Vertex{{cx + x * c - y * s, cy + x * s + y * c}, item.tint, {corners[i][2], corners[i][3]}};
        }
        static constexpr int kIndices[6] = {0, 1, 2, 2, 1, 3};
        SDL_RenderGeometry(sdl_, item.texture, quad, 4, kIndices, 6);
    }

    SDL_Texture* picture(const std::string& path) {
        SDL_Texture*& texture = textures_[path];
        if (texture) return texture;
        SDL_Surface* loaded = IMG_Load(path.c_str());
        if (!loaded) return nullptr;
        const bool opaque = loaded->format->Amask == 0 && !SDL_HasColorKey(loaded);
        if (opaque) {
            SDL_Surface* converted = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
            SDL_FreeSurface(loaded);
            loaded = converted;
        }
        texture = SDL_CreateTextureFromSurface(sdl_, loaded);
        SDL_FreeSurface(loaded);
        SDL_SetTextureBlendMode(texture, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
        return texture;
    }
    // The middle third both ways stretches, as a nine-slice made without insets does; the
    // corners keep their size.
    static std::vector<std::pair<SDL_Rect, SDL_FRect>> nineSlices(SDL_Texture* texture, const SDL_FRect& box) {
        int pw = 0, ph = 0;
        SDL_QueryTexture(texture, nullptr, nullptr, &pw, &ph);
        const int sx[4] = {0, pw / 3, pw - pw / 3, pw}, sy[4] = {0, ph / 3, ph - ph / 3, ph};
        const float dx[4] = {box.x, box.x + sx[1], box.x + box.w - (pw - sx[2]), box.x + box.w};
        const float dy[4] = {box.y, box.y + sy[1], box.y + box.h - (ph - sy[2]), box.y + box.h};
        std::vector<std::pair<SDL_Rect, SDL_FRect>> parts;
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                parts.push_back({SDL_Rect{sx[col], sy[row], sx[col + 1] - sx[col], sy[row + 1] - sy[row]},
                                 SDL_FRect{dx[col], dy[row], dx[col + 1] - dx[col], dy[row + 1] - dy[row]}});
        return parts;
    }
    SDL_Texture* text(const std::string& font, float size, const std::string& line, float& w, float& h) {
        TTF_Font* open = engine::Fonts::instance().open(engine::Fonts::instance().resolve(font), size);
        SDL_Surface* surface = open ? TTF_RenderUTF8_Blended(open, line.c_str(), SDL_Color{255, 255, 255, 255}) : nullptr;
        if (!surface) return nullptr;
        SDL_Texture*& texture = textures_[font + "|" + std::to_string(size) + "|" + line];
        if (!texture) texture = SDL_CreateTextureFromSurface(sdl_, surface);
        w = static_cast<float>(surface->w);
        h = static_cast<float>(surface->h);
        SDL_FreeSurface(surface);
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        return texture;
    }

    // Children below zero come before their parent, the rest after it, each in z order.
    void collect(const rapidjson::Value& node, double degrees, float scale, float opacity) {
        if (!node["visible"].GetBool()) return;
        degrees += node["rot"].GetDouble();
        scale *= node["sx"].GetFloat();
        opacity *= static_cast<float>(node["opacity"].GetInt()) / 255.0f;
        std::vector<const rapidjson::Value*> children;
        for (const auto& child : node["children"].GetArray()) children.push_back(&child);
        std::stable_sort(children.begin(), children.end(),
                         [](const auto* a, const auto* b) { return (*a)["z"].GetInt() < (*b)["z"].GetInt(); });
        auto child = children.begin();
        for (; child != children.end() && (**child)["z"].GetInt() < 0; ++child) collect(**child, degrees, scale, opacity);
        addItem(node, degrees, scale, opacity);
        for (; child != children.end(); ++child) collect(**child, degrees, scale, opacity);
    }
    void addItem(const rapidjson::Value& node, double degrees, float scale, float opacity) {
        const auto& box = node["bbox"];
        const float cx = (box[0].GetFloat() + box[2].GetFloat()) / 2;
        const float cy = designHeight_ - (box[1].GetFloat() + box[3].GetFloat()) / 2;
        const SDL_Color tint{static_cast<Uint8>(node["color"][0].GetInt()), static_cast<Uint8>(node["color"][1].GetInt()),
                             static_cast<Uint8>(node["color"][2].GetInt()), static_cast<Uint8>(std::lround(opacity * 255))};
        float w = node["w"].GetFloat() * scale, h = node["h"].GetFloat() * scale;
        SDL_Texture* texture = nullptr;
        if (node.HasMember("image") && node["image"].IsString() && node["image"].GetStringLength() > 0) {
            const std::string path = engine::Files::instance().fullPathFor(node["image"].GetString());
            if (!path.empty()) texture = picture(path);
        } else if (node.HasMember("text") && node["text"].GetStringLength() > 0) {
            texture = text(node["font"].GetString(), node["size"].GetFloat(), node["text"].GetString(), w, h);
        }
        if (!texture || tint.a == 0) return;
        const SDL_FRect where{cx - w / 2, cy - h / 2, w, h};
        const bool nineSlice = std::string_view(node["type"].GetString()) == "NineSlice";
        items_.push_back({texture, where, degrees, node["flipX"].GetBool(), tint,
                          nineSlice ? nineSlices(texture, where) : std::vector<std::pair<SDL_Rect, SDL_FRect>>{}});
    }

    SDL_Renderer* sdl_;
    float designHeight_;
    std::map<std::string, SDL_Texture*> textures_;
    std::vector<Item> items_;
};

// The share of the canvas, in percent, that the engine's frame and the plain program's differ
// visibly in, both drawn once on the same canvas (readCanvas gives the canvas's pixels).
template <class DrawEngine, class ReadCanvas>
double differingPercent(DrawEngine drawEngine, PlainFrame& plain, ReadCanvas readCanvas);

// How many pixels of two frames of the same size differ visibly: by more than 8 in a channel
// (filtering and rounding differ by a step or two between drawing paths).
inline long differingPixels(SDL_Surface* a, SDL_Surface* b) {
    long count = 0;
    for (int y = 0; y < a->h; ++y) {
        const auto* rowA = static_cast<const Uint8*>(a->pixels) + y * a->pitch;
        const auto* rowB = static_cast<const Uint8*>(b->pixels) + y * b->pitch;
        for (int x = 0; x < a->w * 4; x += 4) {
            bool differs = false;
            for (int channel = 0; channel < 4; ++channel) differs |= std::abs(rowA[x + channel] - rowB[x + channel]) > 8;
            count += differs;
        }
    }
    return count;
}

template <class DrawEngine, class ReadCanvas>
double differingPercent(DrawEngine drawEngine, PlainFrame& plain, ReadCanvas readCanvas) {
    drawEngine();
    SDL_Surface* engineShot = readCanvas();
    plain.draw();
    SDL_Surface* plainShot = readCanvas();
    const double percent = engineShot && plainShot ? 100.0 * static_cast<double>(differingPixels(engineShot, plainShot)) /
                                                         (static_cast<double>(engineShot->w) * engineShot->h)
                                                   : 100.0;
    SDL_FreeSurface(engineShot);
    SDL_FreeSurface(plainShot);
    return percent;
}

}  // namespace bench

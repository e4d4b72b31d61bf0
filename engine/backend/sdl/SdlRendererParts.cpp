// The frames SdlRenderer draws only in the parts that changed: which parts those are, drawing
// them, and the large pictures kept scaled for a window so that a part may cut them. Depends on
// SdlRenderer's frame record and SDL.
#include "engine/backend/sdl/SdlRenderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

namespace engine {

namespace {

SDL_Rect boundsOf(std::span<const SDL_Vertex> vertices) {
    float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (const SDL_Vertex& v : vertices) {
        minX = std::min(minX, v.position.x);
        maxX = std::max(maxX, v.position.x);
        minY = std::min(minY, v.position.y);
        maxY = std::max(maxY, v.position.y);
    }
    // A pixel of margin: filtering reaches the pixels beside an edge.
    const int x0 = static_cast<int>(std::floor(minX)) - 1, y0 = static_cast<int>(std::floor(minY)) - 1;
    return SDL_Rect{x0, y0, static_cast<int>(std::ceil(maxX)) + 1 - x0, static_cast<int>(std::ceil(maxY)) + 1 - y0};
}

long areaOf(const SDL_Rect& r) { return static_cast<long>(r.w) * r.h; }

// The separate pictures of a step (the sprites of one batch, the slices of a nine-slice): runs of
// its triangles joined by the vertices they use, each of which SDL draws in one piece; their boxes.
std::vector<SDL_Rect> piecesOf(std::span<const SDL_Vertex> vertices, std::span<const int> indices) {
    std::vector<SDL_Rect> pieces;
    int lo = 0, hi = -1;
    const auto close = [&] {
        if (hi < lo) return;
        pieces.push_back(boundsOf(vertices.subspan(static_cast<std::size_t>(lo), static_cast<std::size_t>(hi - lo + 1))));
    };
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        const int a = indices[t], b = indices[t + 1], c = indices[t + 2];
        const bool joined = (a >= lo && a <= hi) || (b >= lo && b <= hi) || (c >= lo && c <= hi);
        if (!joined) {
            close();
            lo = hi = a;
        }
        lo = std::min({lo, a, b, c});
        hi = std::max({hi, a, b, c});
    }
    close();
    return pieces;
}

}  // namespace

std::span<const SDL_Vertex> SdlRenderer::verticesOf(const Command& c, const std::vector<SDL_Vertex>& all) {
    return std::span<const SDL_Vertex>(all).subspan(static_cast<std::size_t>(c.firstVertex),
                                                   static_cast<std::size_t>(c.vertexCount));
}

// A large picture copied at its own size is the one thing a clip may cut without changing a
// pixel inside it: SDL moves where it samples a scaled picture that it clips.
bool SdlRenderer::drawnAtOwnSize(const Command& c) const {
    if (c.vertexCount != 4 || c.indexCount != 6) return false;
    int width = 0, height = 0;
    if (SDL_QueryTexture(c.texture, nullptr, nullptr, &width, &height) != 0) return false;
    float minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY, minU = INFINITY, maxU = -INFINITY,
          minV = INFINITY, maxV = -INFINITY;
    for (const SDL_Vertex& v : verticesOf(c, vertices_)) {
        minX = std::min(minX, v.position.x), maxX = std::max(maxX, v.position.x);
        minY = std::min(minY, v.position.y), maxY = std::max(maxY, v.position.y);
        minU = std::min(minU, v.tex_coord.x), maxU = std::max(maxU, v.tex_coord.x);
        minV = std::min(minV, v.tex_coord.y), maxV = std::max(maxV, v.tex_coord.y);
    }
    constexpr float kNear = 0.01f;
    return std::abs((maxX - minX) - (maxU - minU) * width) < kNear && std::abs((maxY - minY) - (maxV - minV) * height) < kNear &&
           minX == std::floor(minX) && minY == std::floor(minY);
}

// The parts of the canvas this frame changes against the last one drawn: where a step draws
// something else than the same step did; widened over every smaller picture they touch (each
// picture of a batch on its own), so that none is drawn cut (a cut scaled picture could shift by
// a pixel). Nothing (draw it all) when the frames differ in their steps, clips, layers or canvas,
// when a large picture that is not at its own size is touched, or when the parts are most of the
// canvas anyway.
std::optional<std::vector<SDL_Rect>> SdlRenderer::damage() const {
    const Size canvas = display_.canvasSize();
    if (!last_ || last_->canvas != canvas || last_->commands.size() != commands_.size()) return std::nullopt;
    const long canvasArea = static_cast<long>(canvas.width) * static_cast<long>(canvas.height);
    std::vector<SDL_Rect> parts;
    for (std::size_t i = 0; i < commands_.size(); ++i) {
        const Command& now = commands_[i];
        const Command& before = last_->commands[i];
        if (now.kind != before.kind || now.kind == Command::Kind::Target) return std::nullopt;
        if (now.kind == Command::Kind::Clip) {
            if (now.clipped != before.clipped || (now.clipped && !SDL_RectEquals(&now.clip, &before.clip)))
                return std::nullopt;
            continue;
        }
        const auto nowVertices = verticesOf(now, vertices_), beforeVertices = verticesOf(before, last_->vertices);
        const bool same = now.token == before.token && now.texture == before.texture && now.blend == before.blend &&
                          now.vertexCount == before.vertexCount && now.indexCount == before.indexCount &&
                          std::memcmp(nowVertices.data(), beforeVertices.data(), nowVertices.size_bytes()) == 0 &&
                          std::equal(indices_.begin() + now.firstIndex, indices_.begin() + now.firstIndex + now.indexCount,
                                     last_->indices.begin() + before.firstIndex);
        if (same) continue;
        parts.push_back(boundsOf(nowVertices));
        parts.push_back(boundsOf(beforeVertices));
    }
    if (parts.empty()) return std::nullopt;
    const SDL_Rect whole{0, 0, static_cast<int>(canvas.width), static_cast<int>(canvas.height)};
    for (SDL_Rect& part : parts) SDL_IntersectRect(&part, &whole, &part);
    struct Piece {
        SDL_Rect box;
        bool cuttable;  // a large piece that may be cut: its step's one picture, at its own size
    };
    std::vector<Piece> pieces;
    for (const Command& c : commands_) {
        if (c.kind != Command::Kind::Geometry) continue;
        const std::vector<SDL_Rect> boxes =
            piecesOf(verticesOf(c, vertices_),
                     std::span<const int>(indices_).subspan(static_cast<std::size_t>(c.firstIndex),
                                                            static_cast<std::size_t>(c.indexCount)));
        for (const SDL_Rect& drawn : boxes) {
            SDL_Rect box;
            if (SDL_IntersectRect(&drawn, &whole, &box)) pieces.push_back({box, boxes.size() == 1 && drawnAtOwnSize(c)});
        }
    }
    // Each pass only widens parts or joins them, within the canvas, so passes end; a frame that
    // keeps needing more is drawn whole.
    constexpr int kPasses = 16;
    bool grew = true;
    for (int pass = 0; grew; ++pass) {
        if (pass == kPasses) return std::nullopt;
        grew = false;
        for (const Piece& piece : pieces) {
            for (SDL_Rect& part : parts) {
                SDL_Rect both, joined;
                if (!SDL_IntersectRect(&part, &piece.box, &both)) continue;
                if (areaOf(piece.box) * 4 >= canvasArea) {
                    if (!piece.cuttable) return std::nullopt;
                    continue;
                }
                SDL_UnionRect(&part, &piece.box, &joined);
                if (!SDL_RectEquals(&joined, &part)) part = joined, grew = true;
            }
        }
        // Overlapping parts become one.
        for (std::size_t a = 0; a < parts.size(); ++a)
            for (std::size_t b = a + 1; b < parts.size();) {
                SDL_Rect both;
                if (SDL_IntersectRect(&parts[a], &parts[b], &both)) {
                    SDL_UnionRect(&parts[a], &parts[b], &parts[a]);
                    parts.erase(parts.begin() + static_cast<long>(b));
                    grew = true;
                } else {
                    ++b;
                }
            }
    }
    long covered = 0;
    for (const SDL_Rect& part : parts) covered += areaOf(part);
    if (covered * 2 > canvasArea) return std::nullopt;
    return parts;
}

// Only the parts are drawn again, each cleared and drawn through with every step clipped to it.
void SdlRenderer::replayInside(const std::vector<SDL_Rect>& parts) {
    SDL_SetRenderTarget(sdl_, display_.canvasTarget());
    for (const SDL_Rect& part : parts) {
        SDL_RenderSetClipRect(sdl_, &part);
        SDL_SetRenderDrawColor(sdl_, 0, 0, 0, 255);
        SDL_RenderFillRect(sdl_, &part);
        for (const Command& c : commands_) {
            if (c.kind == Command::Kind::Geometry) {
                SDL_SetTextureBlendMode(c.texture, c.blend);
                SDL_RenderGeometry(sdl_, c.texture, vertices_.data() + c.firstVertex, c.vertexCount,
                                   indices_.data() + c.firstIndex, c.indexCount);
            } else {
                SDL_Rect clip = part;
                if (c.clipped && !SDL_IntersectRect(&c.clip, &part, &clip)) clip = SDL_Rect{0, 0, 0, 0};
                SDL_RenderSetClipRect(sdl_, &clip);
            }
        }
    }
    SDL_RenderSetClipRect(sdl_, nullptr);
}


namespace {

// The whole-pixel box of four corners that make an upright rectangle; none for any other shape.
std::optional<SDL_Rect> uprightBox(std::span<const SDL_Vertex> corners) {
    const float x0 = std::min({corners[0].position.x, corners[1].position.x, corners[2].position.x, corners[3].position.x});
    const float y0 = std::min({corners[0].position.y, corners[1].position.y, corners[2].position.y, corners[3].position.y});
    const float x1 = std::max({corners[0].position.x, corners[1].position.x, corners[2].position.x, corners[3].position.x});
    const float y1 = std::max({corners[0].position.y, corners[1].position.y, corners[2].position.y, corners[3].position.y});
    if (x0 != std::floor(x0) || y0 != std::floor(y0) || x1 != std::floor(x1) || y1 != std::floor(y1) || x1 <= x0 || y1 <= y0)
        return std::nullopt;
    int seen = 0;  // which of the four corners are there, one bit each
    for (const SDL_Vertex& v : corners) {
        if ((v.position.x != x0 && v.position.x != x1) || (v.position.y != y0 && v.position.y != y1)) return std::nullopt;
        seen |= 1 << ((v.position.x == x1 ? 1 : 0) + (v.position.y == y1 ? 2 : 0));
    }
    if (seen != 0xF) return std::nullopt;
    return SDL_Rect{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
}

}  // namespace

// Drawn straight into the window every picture is scaled, and SDL moves where it samples a scaled
// picture that it clips, so a large one (a background) would have every changed frame drawn
// whole. Such a picture is scaled once into a copy of the size it is shown at, which is then
// drawn at its own size, whole or in parts alike, and kept while frames draw it the same way.
// Copies are at most a few canvases large; larger pictures are drawn as they are.
void SdlRenderer::useScaledCopies() {
    for (ScaledCopy& copy : copies_) copy.used = false;
    if (display_.drawsIntoWindow()) {
        const Size canvas = display_.canvasSize();
        const long canvasArea = static_cast<long>(canvas.width) * static_cast<long>(canvas.height);
        for (Command& c : commands_) {
            if (c.kind != Command::Kind::Geometry || !c.picture || c.vertexCount != 4 || c.indexCount != 6) continue;
            const std::span<SDL_Vertex> drawn(vertices_.data() + c.firstVertex, 4);
            const std::optional<SDL_Rect> box = uprightBox(drawn);
            if (!box || areaOf(*box) * 4 < canvasArea || areaOf(*box) > 4 * canvasArea || drawnAtOwnSize(c)) continue;
            std::array<SDL_Vertex, 4> corners;
            for (std::size_t k = 0; k < 4; ++k)
                corners[k] = SDL_Vertex{{drawn[k].position.x - box->x, drawn[k].position.y - box->y},
                                        SDL_Color{255, 255, 255, 255},
                                        drawn[k].tex_coord};
            auto copy = std::find_if(copies_.begin(), copies_.end(), [&](const ScaledCopy& k) {
                return k.source == c.texture && k.sourceToken == c.token &&
                       std::memcmp(k.corners.data(), corners.data(), sizeof corners) == 0;
            });
            if (copy == copies_.end()) {
                SDL_Texture* texture = makeScaledCopy(c, corners, box->w, box->h);
                if (!texture) continue;
                copies_.push_back(ScaledCopy{c.texture, c.token, corners, texture, ++copySerial_, false});
                copy = copies_.end() - 1;
            }
            copy->used = true;
            c.texture = copy->texture;
            c.token = copy->token;
            for (SDL_Vertex& v : drawn)
                v.tex_coord = {(v.position.x - box->x) / box->w, (v.position.y - box->y) / box->h};
        }
    }
    std::erase_if(copies_, [](const ScaledCopy& copy) {
        if (!copy.used) SDL_DestroyTexture(copy.texture);
        return !copy.used;
    });
}

// The picture drawn as the frame would draw it, unblended into a clear texture of the size it
// is shown at: what it adds to the frame, which its step then blends or copies as it would have.
SDL_Texture* SdlRenderer::makeScaledCopy(const Command& c, const std::array<SDL_Vertex, 4>& corners, int width,
                                         int height) {
    SDL_Texture* copy = SDL_CreateTexture(sdl_, Display::kCanvasFormat, SDL_TEXTUREACCESS_TARGET, width, height);
    if (!copy) return nullptr;
    SDL_Texture* previous = SDL_GetRenderTarget(sdl_);
    SDL_SetRenderTarget(sdl_, copy);
    SDL_RenderSetClipRect(sdl_, nullptr);
    SDL_SetRenderDrawColor(sdl_, 0, 0, 0, 0);
    SDL_RenderClear(sdl_);
    SDL_SetTextureBlendMode(c.texture, SDL_BLENDMODE_NONE);
    SDL_RenderGeometry(sdl_, c.texture, corners.data(), 4, indices_.data() + c.firstIndex, 6);
    SDL_SetRenderTarget(sdl_, previous);
    return copy;
}

}  // namespace engine

// The engine's Renderer on SDL: every node's triangles go through its one transform to the
// canvas, batched into SDL_RenderGeometry calls, with pictures, label lines and the tiled fade
// drawn through an offscreen layer. Depends on Display, TextCache, Renderer, Texture and SDL2_image.
#pragma once

#include <SDL2/SDL.h>

#include <memory>
#include <vector>

#include "engine/backend/sdl/Display.h"
#include "engine/backend/sdl/TextCache.h"
#include "engine/render/Renderer.h"

namespace engine {

class Node;

class SdlRenderer final : public Renderer {
public:
    // Draws into display, which must outlive the renderer.
    explicit SdlRenderer(Display& display);
    ~SdlRenderer() override;
    SdlRenderer(const SdlRenderer&) = delete;
    SdlRenderer& operator=(const SdlRenderer&) = delete;

    // One frame: the canvas is cleared and the scene (null: nothing) drawn into it, a
    // transition as its hand-over looks. The window shows it on Display::present.
    void drawScene(Node* scene);

    void drawTriangles(Texture& texture, std::span<const Vertex> vertices, std::span<const int> indices,
                       const Affine& nodeToWorld, Color3 color, float opacity) override;
    void drawText(const TextBlock& block, const Affine& nodeToWorld, Color3 color, float opacity) override;
    void pushClip(const Rect& worldRect) override;
    void popClip() override;
    void drawTiled(int columns, int rows, std::span<const float> scales, const std::function<void()>& draw) override;

    const TextCache& textCache() const { return text_; }
    // Pictures turned into SDL textures so far: one per file while its record lives.
    std::size_t textureLoads() const { return textureLoads_; }

private:
    struct Picture {
        SDL_Texture* texture;  // null: the picture draws as nothing
        bool opaque;
    };
    Picture pictureFor(Texture& texture);
    bool outsideCanvas(std::span<const Vertex> vertices, const Affine& nodeToWorld) const;
    void addTriangles(SDL_Texture* texture, SDL_BlendMode blend, std::span<const Vertex> vertices,
                      std::span<const int> indices, const Affine& nodeToWorld, SDL_Color color);
    void flush();
    void applyClip();
    SDL_Texture* layer();

    Display& display_;
    SDL_Renderer* sdl_;
    // World (design units, y up) to canvas pixels (y down), and canvas pixels per point of text.
    Affine worldToCanvas_;
    float textScale_ = 1;
    TextCache text_;
    SDL_Texture* layer_ = nullptr;  // the outgoing scene of a tiled fade
    Size layerSize_;
    // The batch: triangles of one texture, drawn the same way, waiting for one SDL_RenderGeometry call.
    SDL_Texture* batchTexture_ = nullptr;
    SDL_BlendMode batchBlend_ = SDL_BLENDMODE_BLEND;
    std::vector<SDL_Vertex> vertices_;
    std::vector<int> indices_;
    std::vector<SDL_Rect> clips_;
    std::size_t textureLoads_ = 0;
    // Upright quads get whole-pixel corners (see toCanvasPixel); only the software renderer needs it.
    bool snapsUprightEdges_;
    Vec2 toCanvasPixel(const Affine& toCanvas, Vec2 position) const;
};

}  // namespace engine

// The engine's Renderer on SDL: every node's triangles go through its one transform to the
// canvas, batched into SDL_RenderGeometry calls, with pictures, label lines and the tiled fade
// drawn through an offscreen layer. A frame is written down before it is drawn, so that one just
// like the last can be skipped, or drawn only where it changed. Depends on Display, TextCache,
// Renderer, Texture and SDL2_image.
#pragma once

#include <SDL2/SDL.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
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
    // The same, unless the frame would be just what the canvas already shows (the same pictures
    // at the same places, the same texts, the same canvas size): then the canvas is left as it
    // is. When only some pictures changed, only the parts of the canvas they cover (then and now)
    // are drawn again. True when anything was drawn.
    bool drawSceneIfChanged(Node* scene);
    // The parts of the canvas the last drawSceneIfChanged drew; empty when it drew it whole.
    const std::vector<SDL_Rect>& drawnParts() const { return parts_; }
    // The canvas lost what it showed: the next drawSceneIfChanged draws it whole.
    void forgetLastFrame();

    void drawTriangles(Texture& texture, std::span<const Vertex> vertices, std::span<const int> indices,
                       const Affine& nodeToWorld, Color3 color, float opacity) override;
    void drawText(const TextBlock& block, const Affine& nodeToWorld, Color3 color, float opacity) override;
    void pushClip(const Rect& worldRect) override;
    void popClip() override;
    void drawTiled(int columns, int rows, std::span<const float> scales, const std::function<void()>& draw) override;

    const TextCache& textCache() const { return text_; }
    // Pictures turned into SDL textures so far: one per file while its record lives.
    std::size_t textureLoads() const { return textureLoads_; }
    // Frames drawSceneIfChanged drew only in the parts that changed, so far.
    std::size_t framesDrawnInParts() const { return framesDrawnInParts_; }
    // Large pictures kept scaled to the size the window shows them at (see useScaledCopies).
    std::size_t scaledCopies() const { return copies_.size(); }

private:
    struct Picture {
        SDL_Texture* texture;  // null: the picture draws as nothing
        bool opaque;
        std::uint64_t serial;  // which load of a picture this is
    };
    // One step of a frame as written down before it is drawn.
    struct Command {
        enum class Kind { Geometry, Clip, Target } kind;
        SDL_Texture* texture = nullptr;  // Geometry: the picture; Target: the layer (null: the canvas)
        std::uint64_t token = 0;         // Geometry: what the picture is, for the fingerprint
        bool picture = false;            // Geometry: a picture file's (not a text line, not the layer)
        SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
        int firstVertex = 0, vertexCount = 0, firstIndex = 0, indexCount = 0;
        bool clipped = false;            // Clip: a clip rectangle, or none
        SDL_Rect clip{0, 0, 0, 0};
    };
    // The last frame drawn by drawSceneIfChanged, to tell the parts of the next that changed.
    struct Frame {
        std::vector<Command> commands;
        std::vector<SDL_Vertex> vertices;
        std::vector<int> indices;
        Size canvas;
    };
    // A large picture scaled once to the size it is drawn at, from its own texture, with its
    // corners as drawn relative to the copy's top-left.
    struct ScaledCopy {
        SDL_Texture* source;
        std::uint64_t sourceToken;
        std::array<SDL_Vertex, 4> corners;
        SDL_Texture* texture;
        std::uint64_t token;
        bool used;
    };
    void record(Node* scene);
    void useScaledCopies();
    SDL_Texture* makeScaledCopy(const Command& c, const std::array<SDL_Vertex, 4>& corners, int width, int height);
    void replay();
    std::optional<std::vector<SDL_Rect>> damage() const;
    void replayInside(const std::vector<SDL_Rect>& parts);
    bool drawnAtOwnSize(const Command& c) const;
    static std::span<const SDL_Vertex> verticesOf(const Command& c, const std::vector<SDL_Vertex>& all);
    std::uint64_t fingerprint() const;
    Picture pictureFor(Texture& texture);
    bool outsideCanvas(std::span<const Vertex> vertices, const Affine& nodeToWorld) const;
    void addTriangles(SDL_Texture* texture, std::uint64_t token, bool picture, SDL_BlendMode blend,
                      std::span<const Vertex> vertices, std::span<const int> indices, const Affine& nodeToWorld,
                      SDL_Color color);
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
    // The frame written down: its steps, and the vertices and indices of all its triangles.
    std::vector<Command> commands_;
    std::vector<SDL_Vertex> vertices_;
    std::vector<int> indices_;
    // The batch: triangles of one texture, drawn the same way, to become one Geometry step.
    SDL_Texture* batchTexture_ = nullptr;
    std::uint64_t batchToken_ = 0;
    bool batchPicture_ = false;
    SDL_BlendMode batchBlend_ = SDL_BLENDMODE_BLEND;
    int batchFirstVertex_ = 0;
    int batchFirstIndex_ = 0;
    // The fingerprint of what the canvas shows, when drawSceneIfChanged drew it.
    std::optional<std::uint64_t> lastPrint_;
    std::optional<Frame> last_;
    std::size_t framesDrawnInParts_ = 0;
    std::vector<SDL_Rect> parts_;
    std::vector<ScaledCopy> copies_;
    std::uint64_t copySerial_ = 0;
    std::vector<SDL_Rect> clips_;
    std::size_t textureLoads_ = 0;
    // Upright quads get whole-pixel corners (see toCanvasPixel); only the software renderer needs it.
    bool snapsUprightEdges_;
    Vec2 toCanvasPixel(const Affine& toCanvas, Vec2 position) const;
};

}  // namespace engine

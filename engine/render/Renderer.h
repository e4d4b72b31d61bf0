// The drawing interface the nodes draw through; a backend (SDL on screen, SDL software for
// screenshots, a recorder in tests) implements it. Everything arrives in node space with the
// node's one affine transform to world (scene) space, so scale, rotation, anchor and mirror
// compose through the parents; world space has its origin bottom-left and y up, in design
// units. Depends on Geometry, Texture and TextLayout.
//
// What a backend provides, for a host to run the game on it (engine/backend/sdl is one):
// - A Renderer (below). After each Director::mainLoop the host draws the frame: the canvas
//   cleared, then Director::runningScene()->visit(renderer, Affine(), 1) with world space
//   (0..designSize, y up) stretched over the whole canvas, then shown. The engine draws
//   nothing by itself, and nothing is drawn while the director is stopped (background).
// - Pictures: a Texture names its file; the backend decodes it on first draw and may keep its
//   own data in it (Texture::setBackendData). A picture that does not load draws as nothing.
// - Text: drawText's lines rendered in the font Fonts::open gives, at least as many pixels
//   high as they are shown, so text stays as sharp as the pictures.
// - The view: the host sets the View's frame size (View::setFrameSize, the canvas in pixels), so
//   that input in frame pixels maps onto the design area (Director::convertToDesign).
// - Input: touches and keys into engine/app/Driver (driver::touchBegin/Move/End, keyDown/Up;
//   the device back key is kKeyBack), and the app going to the background and back into
//   Application::enterBackground/enterForeground.
// - Sound: an AudioBackend (engine/platform/Audio.h) given to Audio::setBackend; without one the
//   audio engine stays silent.
#pragma once

#include <functional>
#include <span>

#include "engine/base/Geometry.h"
#include "engine/render/TextLayout.h"
#include "engine/render/Texture.h"

namespace engine {

struct Vertex {
    Vec2 position;  // node space
    Vec2 uv;        // in the picture: (0, 0) its top-left corner, (1, 1) its bottom-right
};

class Renderer {
public:
    virtual ~Renderer() = default;

    // Triangles of a picture: every three indices into vertices make one. The picture's
    // colours are multiplied by color and its alpha by opacity (0..1). The texture is always
    // valid(); the backend may keep its own data in it (Texture::setBackendData).
    virtual void drawTriangles(Texture& texture, std::span<const Vertex> vertices, std::span<const int> indices,
                               const Affine& nodeToWorld, Color3 color, float opacity) = 0;

    // A label's text: each line of block.lines rendered in the font block.fontPath at
    // block.pointSize (Fonts::open gives the open font) and stretched over its box, in
    // color with opacity (0..1). Only called with a font and at least one line.
    virtual void drawText(const TextBlock& block, const Affine& nodeToWorld, Color3 color, float opacity) = 0;

    // Limits what is drawn to a rectangle of world space (a scrolling view's box) until the
    // matching popClip; nested clips intersect. A backend that cannot clip draws everything.
    virtual void pushClip(const Rect& worldRect) { (void)worldRect; }
    virtual void popClip() {}

    // The tiled fade: what draw() draws is laid over what is drawn already as a grid of
    // columns × rows tiles over the design area, each shrunk about its centre by its scale
    // (scales row by row from the bottom one, each row from the left); a tile at 0 or less is
    // not drawn. A backend without offscreen layers draws it whole (the default).
    virtual void drawTiled(int columns, int rows, std::span<const float> scales, const std::function<void()>& draw) {
        (void)columns, (void)rows, (void)scales;
        draw();
    }
};

// The transform that mirrors a node's drawing inside its own box of the given width.
inline Affine mirroredX(const Affine& nodeToWorld, float width) {
    return nodeToWorld * Affine{-1, 0, 0, 1, width, 0};
}

}  // namespace engine

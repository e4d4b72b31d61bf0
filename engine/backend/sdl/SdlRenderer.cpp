// Nodes drawn as batched textured triangles on an SDL renderer.
#include "engine/backend/sdl/SdlRenderer.h"

#include <SDL2/SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <functional>
#include <string_view>

#include "engine/platform/Log.h"
#include "engine/scene/Node.h"

namespace engine {
namespace {

constexpr const char* kTag = "Renderer";
constexpr int kQuadIndices[6] = {0, 1, 2, 2, 1, 3};

// The SDL copy of a picture, kept in its texture record. It belongs to one SDL renderer and
// is freed with the record, unless that renderer went first and took it along.
class SdlTextureData final : public Texture::BackendData {
public:
    SdlTextureData(SDL_Renderer* owner, std::weak_ptr<const void> lifetime, SDL_Texture* texture, bool opaque,
                   std::uint64_t serial)
        : owner_(owner), lifetime_(std::move(lifetime)), texture_(texture), opaque_(opaque), serial_(serial) {}
    ~SdlTextureData() override {
        if (texture_ && !lifetime_.expired()) SDL_DestroyTexture(texture_);
    }
    bool belongsTo(const SDL_Renderer* renderer) const { return owner_ == renderer && !lifetime_.expired(); }
    // Null when the picture could not be loaded: it draws as nothing and is not retried.
    SDL_Texture* texture() const { return texture_; }
    // Every pixel fully covers what lies beneath (the file has no alpha channel).
    bool opaque() const { return opaque_; }
    // Which load this is: a new picture may be given the memory of one freed since the last
    // frame, so its address alone does not tell a changed frame from the same one.
    std::uint64_t serial() const { return serial_; }

private:
    const SDL_Renderer* owner_;
    std::weak_ptr<const void> lifetime_;
    SDL_Texture* texture_;
    bool opaque_;
    std::uint64_t serial_;
};

// A picture without an alpha channel or colour key covers everything under it.
bool isOpaque(const SDL_Surface& picture) {
    return picture.format->Amask == 0 && !SDL_HasColorKey(const_cast<SDL_Surface*>(&picture));
}

Uint8 alphaOf(float opacity) { return static_cast<Uint8>(std::lround(std::clamp(opacity, 0.0f, 1.0f) * 255.0f)); }

// Quad corners in the order of kQuadIndices: bottom-left, bottom-right, top-left, top-right.
void quadOver(const Rect& box, Vertex (&quad)[4], Rect uv = {0, 0, 1, 1}) {
    quad[0] = {{box.minX(), box.minY()}, {uv.minX(), uv.maxY()}};
    quad[1] = {{box.maxX(), box.minY()}, {uv.maxX(), uv.maxY()}};
    quad[2] = {{box.minX(), box.maxY()}, {uv.minX(), uv.minY()}};
    quad[3] = {{box.maxX(), box.maxY()}, {uv.maxX(), uv.minY()}};
}

// Where a line's image goes at its own pixel size: rendered larger than the design size, the
// font's hinting makes it a pixel or two wider or narrower than the box it was measured in, and
// stretching it to that box would soften every edge. It keeps the box's top and alignment.
Rect atOwnPixels(const Rect& box, float width, float height, TextHAlign align) {
    float left = box.minX();
    if (align == TextHAlign::Center) left = box.minX() + (box.size.width - width) / 2;
    if (align == TextHAlign::Right) left = box.maxX() - width;
    return Rect(left, box.maxY() - height, width, height);
}

std::uint64_t tokenOf(const SDL_Texture* texture) { return reinterpret_cast<std::uintptr_t>(texture); }

}  // namespace

SdlRenderer::SdlRenderer(Display& display)
    : display_(display),
      sdl_(display.renderer()),
      text_(display.renderer()),
      snapsUprightEdges_(display.software()) {}

// SDL's software renderer draws an upright quad as a rectangle copy whose corner and size it
// truncates to whole pixels one by one, so where two quads meet at a fractional edge (the
// slices of a nine-slice picture, tiles of a strip) the column or row between them is lost
// and shows as a thin black line; a graphics card rasterises the shared edge once and leaves
// no gap. Rounding each corner down here gives both quads the same whole-pixel edge, and a quad
// that lost nothing keeps exactly the pixels it had. Down, not toward zero: a quad that starts
// left of or below the canvas (a scrolling wall) keeps its whole width, so a picture drawn at
// its own size stays a plain copy instead of SDL's slow scaled one.
Vec2 SdlRenderer::toCanvasPixel(const Affine& toCanvas, Vec2 position) const {
    const Vec2 p = toCanvas.apply(position);
    constexpr float kFlat = 1e-6f;
    if (!snapsUprightEdges_ || std::abs(toCanvas.b) > kFlat || std::abs(toCanvas.c) > kFlat) return p;
    return {std::floor(p.x), std::floor(p.y)};
}

SdlRenderer::~SdlRenderer() {
    if (layer_) SDL_DestroyTexture(layer_);
    for (const ScaledCopy& copy : copies_) SDL_DestroyTexture(copy.texture);
}

// Opaque pictures are turned into the canvas's own format, so that drawing one unblended is a
// plain copy of rows. Offscreen, pictures with alpha keep the format they load in, as their
// blending (and so every pixel of a screenshot) depends on it; a window has no such record to
// match and takes them in the canvas's format too, which SDL blends several times faster.
SdlRenderer::Picture SdlRenderer::pictureFor(Texture& texture) {
    if (auto* data = dynamic_cast<SdlTextureData*>(texture.backendData()); data && data->belongsTo(sdl_))
        return {data->texture(), data->opaque(), data->serial()};
    SDL_Surface* picture = IMG_Load(texture.path().c_str());
    const bool opaque = picture && isOpaque(*picture);
    if (picture && (opaque || display_.isWindow())) {
        SDL_Surface* converted = SDL_ConvertSurfaceFormat(picture, Display::kCanvasFormat, 0);
        SDL_FreeSurface(picture);
        picture = converted;
    }
    const bool decoded = picture != nullptr;
    SDL_Texture* loaded = decoded ? SDL_CreateTextureFromSurface(sdl_, picture) : nullptr;
    if (decoded) SDL_FreeSurface(picture);
    if (loaded) {
        SDL_SetTextureScaleMode(loaded, SDL_ScaleModeLinear);
    } else {
        logf(LogPriority::Warn, kTag, "cannot load %s: %s", texture.path().c_str(),
             decoded ? SDL_GetError() : IMG_GetError());
    }
    const std::uint64_t serial = ++textureLoads_;
    texture.setBackendData(std::make_unique<SdlTextureData>(sdl_, display_.lifetime(), loaded, opaque, serial));
    return {loaded, opaque, serial};
}

void SdlRenderer::drawScene(Node* scene) {
    record(scene);
    replay();
    text_.endFrame();
    // What the canvas shows now is not compared with anything: the next frame is drawn.
    forgetLastFrame();
}

void SdlRenderer::forgetLastFrame() {
    lastPrint_.reset();
    last_.reset();
}

bool SdlRenderer::drawSceneIfChanged(Node* scene) {
    record(scene);
    const std::uint64_t print = fingerprint();
    const bool changed = !lastPrint_ || *lastPrint_ != print;
    if (changed) {
        std::optional<std::vector<SDL_Rect>> parts = lastPrint_ ? damage() : std::nullopt;
        parts_.clear();
        if (parts) {
            replayInside(*parts);
            parts_ = std::move(*parts);
            ++framesDrawnInParts_;
        } else {
            replay();
        }
        last_ = Frame{commands_, vertices_, indices_, display_.canvasSize()};
    }
    lastPrint_ = print;
    text_.endFrame();
    return changed;
}

// The frame is first written down whole (what SDL is to draw, in order) and only then drawn,
// so that a frame just like the last one can be left undrawn.
void SdlRenderer::record(Node* scene) {
    display_.fitCanvasToScreen();
    // World space is stretched over the canvas, whatever its pixel count; text is rendered at
    // least at as many pixels as it is shown at, so it stays as sharp as the pictures. The scale
    // goes in quarter steps: a window dragged to a new size then opens a few more font sizes
    // (fonts stay open) rather than one for every pixel it passed.
    const Size design = display_.designSize(), canvas = display_.canvasSize();
    const float sx = canvas.width / design.width, sy = canvas.height / design.height;
    worldToCanvas_ = Affine{sx, 0, 0, -sy, 0, canvas.height};
    textScale_ = std::ceil(std::max(sx, sy) * 4) / 4;
    clips_.clear();
    commands_.clear();
    vertices_.clear();
    indices_.clear();
    batchFirstVertex_ = batchFirstIndex_ = 0;
    batchTexture_ = nullptr;
    if (scene) scene->visit(*this, Affine(), 1.0f);
    flush();
    useScaledCopies();
}


void SdlRenderer::replay() {
    display_.beginFrame();
    SDL_RenderSetClipRect(sdl_, nullptr);
    for (const Command& c : commands_) {
        switch (c.kind) {
        case Command::Kind::Geometry:
            SDL_SetTextureBlendMode(c.texture, c.blend);
            SDL_RenderGeometry(sdl_, c.texture, vertices_.data() + c.firstVertex, c.vertexCount,
                               indices_.data() + c.firstIndex, c.indexCount);
            break;
        case Command::Kind::Clip: SDL_RenderSetClipRect(sdl_, c.clipped ? &c.clip : nullptr); break;
        case Command::Kind::Target:
            SDL_SetRenderTarget(sdl_, c.texture ? c.texture : display_.canvasTarget());
            if (c.texture) {
                SDL_SetRenderDrawColor(sdl_, 0, 0, 0, 0);
                SDL_RenderClear(sdl_);
            }
            break;
        }
    }
}

std::uint64_t SdlRenderer::fingerprint() const {
    const auto bytes = [](const auto& items) {
        return std::string_view(reinterpret_cast<const char*>(items.data()), items.size() * sizeof(items[0]));
    };
    const std::hash<std::string_view> hash;
    std::uint64_t print = hash(bytes(vertices_)) * 31 + hash(bytes(indices_));
    const Size canvas = display_.canvasSize();
    print = print * 31 + static_cast<std::uint64_t>(canvas.width) * 65536 + static_cast<std::uint64_t>(canvas.height);
    for (const Command& c : commands_) {
        const std::uint64_t fields[] = {static_cast<std::uint64_t>(c.kind), c.token, static_cast<std::uint64_t>(c.blend),
                                        static_cast<std::uint64_t>(c.vertexCount), static_cast<std::uint64_t>(c.indexCount),
                                        c.clipped ? 1u : 0u,
                                        static_cast<std::uint64_t>(static_cast<std::uint32_t>(c.clip.x)) << 32 |
                                            static_cast<std::uint32_t>(c.clip.y),
                                        static_cast<std::uint64_t>(static_cast<std::uint32_t>(c.clip.w)) << 32 |
                                            static_cast<std::uint32_t>(c.clip.h)};
        for (std::uint64_t field : fields) print = print * 1099511628211ull ^ field;
    }
    return print;
}

SDL_Texture* SdlRenderer::layer() {
    const Size size = display_.canvasSize();
    if (layer_ && layerSize_ != size) {
        SDL_DestroyTexture(layer_);
        layer_ = nullptr;
    }
    if (!layer_) {
        layerSize_ = size;
        layer_ = SDL_CreateTexture(sdl_, Display::kCanvasFormat, SDL_TEXTUREACCESS_TARGET,
                                   static_cast<int>(size.width), static_cast<int>(size.height));
        if (!layer_) {
            logf(LogPriority::Warn, kTag, "no layer for the fade: %s", SDL_GetError());
            return nullptr;
        }
        SDL_SetTextureBlendMode(layer_, SDL_BLENDMODE_BLEND);
    }
    return layer_;
}

// What is drawn goes once into a layer, which is then laid over the canvas as the grid of tiles.
void SdlRenderer::drawTiled(int columns, int rows, std::span<const float> scales, const std::function<void()>& draw) {
    flush();
    SDL_Texture* target = layer();
    if (!target) {
        draw();
        return;
    }
    commands_.push_back(Command{.kind = Command::Kind::Target, .texture = target});
    draw();
    flush();
    commands_.push_back(Command{.kind = Command::Kind::Target});

    const Size size = display_.designSize();
    const float w = size.width / columns, h = size.height / rows;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            const float scale = scales[static_cast<std::size_t>(row * columns + column)];
            if (scale <= 0) continue;
            const Rect tile(column * w, row * h, w, h);
            const Vec2 centre(tile.minX() + w / 2, tile.minY() + h / 2);
            const Rect shrunk(centre.x - w * scale / 2, centre.y - h * scale / 2, w * scale, h * scale);
            // The layer's pixels run top-down like any picture's.
            const Rect uv(tile.minX() / size.width, 1 - tile.maxY() / size.height, w / size.width, h / size.height);
            Vertex quad[4];
            quadOver(shrunk, quad, uv);
            addTriangles(target, tokenOf(target), false, SDL_BLENDMODE_BLEND, quad, kQuadIndices, Affine(),
                         SDL_Color{255, 255, 255, 255});
        }
    flush();
}

void SdlRenderer::drawTriangles(Texture& texture, std::span<const Vertex> vertices, std::span<const int> indices,
                                const Affine& nodeToWorld, Color3 color, float opacity) {
    const Uint8 alpha = alphaOf(opacity);
    if (alpha == 0 || outsideCanvas(vertices, nodeToWorld)) return;
    const Picture picture = pictureFor(texture);
    if (!picture.texture) return;
    // Blending an opaque picture at full opacity gives what a copy gives, at many times the cost.
    const SDL_BlendMode blend = picture.opaque && alpha == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;
    addTriangles(picture.texture, picture.serial, true, blend, vertices, indices, nodeToWorld,
                 SDL_Color{color.r, color.g, color.b, alpha});
}

// A picture that lies wholly off the canvas would colour no pixel: it is not drawn, nor even
// decoded (a screen may keep pictures waiting beside the canvas to slide them in later).
bool SdlRenderer::outsideCanvas(std::span<const Vertex> vertices, const Affine& nodeToWorld) const {
    if (vertices.empty()) return true;
    const Affine toCanvas = worldToCanvas_ * nodeToWorld;
    float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (const Vertex& v : vertices) {
        const Vec2 p = toCanvas.apply(v.position);
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // A pixel of margin: an edge on the border may still touch the pixels beside it.
    const Size size = display_.canvasSize();
    return maxX < -1 || maxY < -1 || minX > size.width + 1 || minY > size.height + 1;
}

void SdlRenderer::drawText(const TextBlock& block, const Affine& nodeToWorld, Color3 color, float opacity) {
    const Uint8 alpha = alphaOf(opacity);
    if (alpha == 0) return;
    for (const TextLine& line : block.lines) {
        SDL_Texture* image = text_.line(block.fontPath, block.pointSize * textScale_, line.text);
        int width = 0, height = 0;
        if (!image || SDL_QueryTexture(image, nullptr, nullptr, &width, &height) != 0) continue;
        Vertex quad[4];
        quadOver(atOwnPixels(line.box, width / textScale_, height / textScale_, block.hAlign), quad);
        // A line's image lives while it is drawn and changes never, so its address tells it.
        addTriangles(image, tokenOf(image), false, SDL_BLENDMODE_BLEND, quad, kQuadIndices, nodeToWorld,
                     SDL_Color{color.r, color.g, color.b, alpha});
    }
}

void SdlRenderer::addTriangles(SDL_Texture* texture, std::uint64_t token, bool picture, SDL_BlendMode blend,
                               std::span<const Vertex> vertices, std::span<const int> indices, const Affine& nodeToWorld,
                               SDL_Color color) {
    const auto count = static_cast<int>(vertices.size());
    if (indices.size() % 3 != 0 ||
        std::any_of(indices.begin(), indices.end(), [count](int i) { return i < 0 || i >= count; }))
        return;
    if (texture != batchTexture_ || blend != batchBlend_ || token != batchToken_) {
        flush();
        batchTexture_ = texture;
        batchToken_ = token;
        batchPicture_ = picture;
        batchBlend_ = blend;
    }
    const Affine toCanvas = worldToCanvas_ * nodeToWorld;
    // Indices count from the batch's first vertex, as SDL_RenderGeometry reads them.
    const int first = static_cast<int>(vertices_.size());
    const int base = first - batchFirstVertex_;
    for (const Vertex& v : vertices) {
        const Vec2 p = toCanvasPixel(toCanvas, v.position);
        vertices_.push_back(SDL_Vertex{{p.x, p.y}, color, {v.uv.x, v.uv.y}});
    }
    // SDL's software renderer copies two triangles that make an upright rectangle as one
    // rectangle, which loses a quarter turn (the picture's x running along the screen's y).
    // Split around each triangle's centre, such triangles no longer pair up into rectangles.
    constexpr float kFlat = 1e-6f;
    if (std::abs(toCanvas.a) > kFlat || std::abs(toCanvas.d) > kFlat) {
        for (int i : indices) indices_.push_back(base + i);
        return;
    }
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        const SDL_Vertex& p0 = vertices_[first + indices[t]];
        const SDL_Vertex& p1 = vertices_[first + indices[t + 1]];
        const SDL_Vertex& p2 = vertices_[first + indices[t + 2]];
        const auto mean = [](float x, float y, float z) { return (x + y + z) / 3; };
        const SDL_Vertex centre{{mean(p0.position.x, p1.position.x, p2.position.x),
                                 mean(p0.position.y, p1.position.y, p2.position.y)},
                                color,
                                {mean(p0.tex_coord.x, p1.tex_coord.x, p2.tex_coord.x),
                                 mean(p0.tex_coord.y, p1.tex_coord.y, p2.tex_coord.y)}};
        const int c = static_cast<int>(vertices_.size()) - batchFirstVertex_;
        vertices_.push_back(centre);
        for (int k = 0; k < 3; ++k)
            for (int i : {base + indices[t + k], base + indices[t + (k + 1) % 3], c}) indices_.push_back(i);
    }
}

void SdlRenderer::flush() {
    const int vertexCount = static_cast<int>(vertices_.size()) - batchFirstVertex_;
    const int indexCount = static_cast<int>(indices_.size()) - batchFirstIndex_;
    if (indexCount > 0) {
        commands_.push_back(Command{.kind = Command::Kind::Geometry, .texture = batchTexture_, .token = batchToken_,
                                    .picture = batchPicture_, .blend = batchBlend_, .firstVertex = batchFirstVertex_, .vertexCount = vertexCount,
                                    .firstIndex = batchFirstIndex_, .indexCount = indexCount});
    } else {
        vertices_.resize(batchFirstVertex_);
    }
    batchFirstVertex_ = static_cast<int>(vertices_.size());
    batchFirstIndex_ = static_cast<int>(indices_.size());
    batchTexture_ = nullptr;
}

void SdlRenderer::pushClip(const Rect& worldRect) {
    flush();
    const Rect box = worldToCanvas_.applyToRect(worldRect);
    const auto x0 = static_cast<int>(std::floor(box.minX())), y0 = static_cast<int>(std::floor(box.minY()));
    const auto x1 = static_cast<int>(std::ceil(box.maxX())), y1 = static_cast<int>(std::ceil(box.maxY()));
    SDL_Rect clip{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
    if (!clips_.empty()) {
        SDL_Rect both;
        if (!SDL_IntersectRect(&clip, &clips_.back(), &both)) both = SDL_Rect{0, 0, 0, 0};
        clip = both;
    }
    clips_.push_back(clip);
    applyClip();
}

void SdlRenderer::popClip() {
    if (clips_.empty()) return;
    flush();
    clips_.pop_back();
    applyClip();
}

void SdlRenderer::applyClip() {
    Command clip{.kind = Command::Kind::Clip, .clipped = !clips_.empty()};
    if (clip.clipped) clip.clip = clips_.back();
    commands_.push_back(clip);
}

}  // namespace engine

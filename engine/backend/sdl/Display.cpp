// The window and the offscreen surface behind the canvas frames are drawn into.
#include "engine/backend/sdl/Display.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/platform/Files.h"
#include "engine/platform/Log.h"

namespace engine {
namespace {

constexpr const char* kTag = "Display";
constexpr int kDefaultWidth = 600;
constexpr int kDefaultHeight = 960;

// The default window keeps the design's aspect and leaves room for the desktop's panels.
void defaultWindowSize(Size design, int& width, int& height) {
    width = kDefaultWidth;
    height = kDefaultHeight;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.h <= 0) return;
    const int fit = static_cast<int>(usable.h * 0.92);
    if (fit >= height) return;
    height = std::max(fit, 160);
    width = static_cast<int>(height * design.width / design.height);
}

// A remembered place is used only while it still puts the window's middle on a display.
bool onSomeDisplay(int x, int y, int width, int height) {
    const SDL_Point middle{x + width / 2, y + height / 2};
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(i, &bounds) == 0 && SDL_PointInRect(&middle, &bounds)) return true;
    }
    return false;
}

// Where there is no display SDL falls back to drivers that show nothing; a window nobody can
// see is not a window. They count only when asked for by name (SDL_VIDEODRIVER), as tests do.
bool invisibleFallback() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) return true;
    if (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0) return false;
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    return !asked || std::strstr(asked, driver) == nullptr;
}

// OpenGL that Mesa runs on the processor (llvmpipe, softpipe) draws this game's frame at several
// times the cost of SDL's own software renderer.
bool onSoftwareGl(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) return false;
    if (!SDL_GL_GetCurrentContext()) return false;
    using GetString = const unsigned char* (*)(unsigned);
    constexpr unsigned kGlRenderer = 0x1F01;
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const char* name = getString ? reinterpret_cast<const char*>(getString(kGlRenderer)) : nullptr;
    if (!name) return false;
    for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"})
        if (std::strstr(name, software)) return true;
    return false;
}

bool isSoftware(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    return SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

}  // namespace

std::unique_ptr<Display> Display::openWindow(const WindowOptions& options, Size design) {
    // SDL reads the class from the environment as it makes the window.
    if (!options.windowClass.empty()) {
        setenv("SDL_VIDEO_X11_WMCLASS", options.windowClass.c_str(), 0);
        setenv("SDL_VIDEO_WAYLAND_WMCLASS", options.windowClass.c_str(), 0);
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        logf(LogPriority::Error, kTag, "no video: %s", SDL_GetError());
        return nullptr;
    }
    if (invisibleFallback()) {
        logf(LogPriority::Error, kTag, "no usable display (SDL found only its \"%s\" video driver)",
             SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "none");
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    // Game controllers come with the window; without them the keyboard and mouse still play.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        logf(LogPriority::Info, kTag, "no game controllers: %s", SDL_GetError());
    std::unique_ptr<Display> display(new Display());
    display->design_ = design;
    display->ownsVideo_ = true;
    display->options_ = options;
    if (!display->createWindow()) return nullptr;
    return display;
}

bool Display::createWindow() {
    const WindowOptions& options = options_;
    int width = options.width, height = options.height;
    if (width < 160 || height < 160 || width > 16384 || height > 16384) defaultWindowSize(design_, width, height);
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
    if (options.x && options.y && onSomeDisplay(*options.x, *options.y, width, height)) {
        x = *options.x;
        y = *options.y;
    }
    // High-density screens get a window of real pixels, which the canvas is laid out on sharply
    // instead of being blown up by the desktop.
    window_ = SDL_CreateWindow(options.title.c_str(), x, y, width, height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) {
        logf(LogPriority::Error, kTag, "cannot open a window: %s", SDL_GetError());
        return false;
    }
    const Uint32 flags = SDL_RENDERER_TARGETTEXTURE | (options.vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
    renderer_ = SDL_CreateRenderer(window_, -1, flags | SDL_RENDERER_ACCELERATED);
    if (renderer_ && onSoftwareGl(renderer_)) {
        logf(LogPriority::Info, kTag, "OpenGL runs in software here: drawing with SDL's software renderer");
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
    }
    // A software renderer draws straight into the window's own pixels, not through an OpenGL
    // texture again (which SDL 2.26 would do, running llvmpipe after all).
    if (!renderer_) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
    }
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, flags);
    if (renderer_) {
        software_ = isSoftware(renderer_);
        direct_ = software_;
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
        fitCanvasToScreen();
    }
    if (!renderer_ || (!direct_ && !canvas_)) {
        logf(LogPriority::Error, kTag, "cannot draw into the window: %s", SDL_GetError());
        return false;
    }
    if (!options.iconPath.empty()) {
        if (SDL_Surface* icon = IMG_Load(options.iconPath.c_str())) {
            SDL_SetWindowIcon(window_, icon);
            SDL_FreeSurface(icon);
        } else {
            logf(LogPriority::Warn, kTag, "no window icon: %s", IMG_GetError());
        }
    }
    SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
    SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
    if (options.fullscreen) setFullscreen(true);
    return true;
}

// Everything the renderer held is gone with the graphics context (a browser's WebGL after the
// driver was reset), and SDL's renderer cannot be given a new one: the window and renderer are
// made again as they are now, and pictures load anew as frames draw them.
bool Display::renew() {
    if (!window_) return false;
    const WindowOptions now = windowState();
    options_.x = now.x;
    options_.y = now.y;
    options_.width = now.width;
    options_.height = now.height;
    options_.fullscreen = now.fullscreen;
    closeWindow();
    lifetime_ = std::make_shared<int>(0);
    designCanvas_ = false;
    lastAsked_ = {0, 0};
    if (createWindow()) return true;
    // The display is left without a window, as a failed open leaves none.
    closeWindow();
    return false;
}

// Textures die with their renderer: those still held elsewhere see the lifetime expire and do
// not destroy themselves a second time.
void Display::closeWindow() {
    lifetime_.reset();
    if (canvas_) SDL_DestroyTexture(canvas_);
    canvas_ = nullptr;
    if (renderer_) SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
}

std::unique_ptr<Display> Display::openOffscreen(Size design) {
    std::unique_ptr<Display> display(new Display());
    display->design_ = design;
    display->canvasSize_ = design;
    display->surface_ = SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(design.width),
                                                       static_cast<int>(design.height), 32, kCanvasFormat);
    if (!display->surface_) {
        logf(LogPriority::Error, kTag, "cannot make the offscreen surface: %s", SDL_GetError());
        return nullptr;
    }
    display->renderer_ = SDL_CreateSoftwareRenderer(display->surface_);
    if (!display->renderer_) {
        logf(LogPriority::Error, kTag, "cannot draw offscreen: %s", SDL_GetError());
        return nullptr;
    }
    SDL_SetRenderDrawBlendMode(display->renderer_, SDL_BLENDMODE_BLEND);
    return display;
}

bool Display::makeCanvas(int width, int height) {
    SDL_Texture* canvas = SDL_CreateTexture(renderer_, kCanvasFormat, SDL_TEXTUREACCESS_TARGET, width, height);
    if (!canvas) return false;
    SDL_SetTextureScaleMode(canvas, SDL_ScaleModeLinear);
    if (canvas_) SDL_DestroyTexture(canvas_);
    canvas_ = canvas;
    canvasSize_ = {static_cast<float>(width), static_cast<float>(height)};
    return true;
}

void Display::setDesignCanvas(bool on) {
    if (!window_ || on == designCanvas_) return;
    designCanvas_ = on;
    lastAsked_ = {0, 0};
    fitCanvasToScreen();
}

// A canvas of the screen's own pixels is shown without any scaling. Drawn straight into the
// window, the canvas is the viewport of its pixels; a canvas texture that cannot be made at a
// new size keeps the size it has and is not retried until the window changes again.
void Display::fitCanvasToScreen() {
    if (!window_) return;
    const SDL_Rect view = viewportPixels();
    if (view.w <= 0 || view.h <= 0) return;  // minimised: nothing is shown
    if (direct_ && !designCanvas_) {
        if (canvas_) SDL_DestroyTexture(canvas_);
        canvas_ = nullptr;
        directView_ = view;
        canvasSize_ = {static_cast<float>(view.w), static_cast<float>(view.h)};
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_RenderSetViewport(renderer_, &view);
        return;
    }
    const SDL_Point wanted = designCanvas_ ? SDL_Point{static_cast<int>(design_.width), static_cast<int>(design_.height)}
                                           : SDL_Point{view.w, view.h};
    if (canvas_ && wanted.x == lastAsked_.x && wanted.y == lastAsked_.y) return;
    lastAsked_ = wanted;
    int width = wanted.x, height = wanted.y;
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer_, &info) == 0) {
        if (info.max_texture_width > 0) width = std::min(width, info.max_texture_width);
        if (info.max_texture_height > 0) height = std::min(height, info.max_texture_height);
    }
    if (canvas_ && width == static_cast<int>(canvasSize_.width) && height == static_cast<int>(canvasSize_.height)) return;
    if (!makeCanvas(width, height))
        logf(LogPriority::Warn, kTag, "cannot draw at %d × %d pixels: %s", width, height, SDL_GetError());
}

Display::~Display() {
    closeWindow();
    if (surface_) SDL_FreeSurface(surface_);
    if (ownsVideo_) {
        if (SDL_WasInit(SDL_INIT_GAMECONTROLLER)) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

void Display::beginFrame() {
    if (canvas_) SDL_SetRenderTarget(renderer_, canvas_);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
}

void Display::present() {
    if (!window_) return;
    if (!canvas_) {
        SDL_RenderPresent(renderer_);
        return;
    }
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    const SDL_Rect target = viewportPixels();
    SDL_RenderCopy(renderer_, canvas_, nullptr, &target);
    SDL_RenderPresent(renderer_);
}

// Where the window keeps its pixels (the software renderer's window surface), only the parts are
// handed to the display server; anything else shows the whole frame.
void Display::presentParts(std::span<const SDL_Rect> parts) {
    if (!drawsIntoWindow() || parts.empty()) {
        present();
        return;
    }
    SDL_RenderFlush(renderer_);
    std::vector<SDL_Rect> shown(parts.begin(), parts.end());
    for (SDL_Rect& part : shown) part.x += directView_.x, part.y += directView_.y;
    if (SDL_UpdateWindowSurfaceRects(window_, shown.data(), static_cast<int>(shown.size())) != 0)
        SDL_RenderPresent(renderer_);
}

// The viewport in the renderer's pixels, which a high-density screen has more of than window units.
SDL_Rect Display::viewportPixels() const {
    int pixelsWide = 0, pixelsHigh = 0;
    SDL_GetRendererOutputSize(renderer_, &pixelsWide, &pixelsHigh);
    const Size window = windowSize();
    const float kx = window.width > 0 ? pixelsWide / window.width : 1;
    const float ky = window.height > 0 ? pixelsHigh / window.height : 1;
    const Rect view = viewport();
    return SDL_Rect{static_cast<int>(std::lround(view.minX() * kx)), static_cast<int>(std::lround(view.minY() * ky)),
                    static_cast<int>(std::lround(view.size.width * kx)),
                    static_cast<int>(std::lround(view.size.height * ky))};
}

Rect Display::viewport() const {
    const Size window = windowSize();
    if (!isFullscreen()) return Rect(0, 0, window.width, window.height);
    const float scale = std::min(window.width / design_.width, window.height / design_.height);
    const float w = design_.width * scale, h = design_.height * scale;
    return Rect((window.width - w) / 2, (window.height - h) / 2, w, h);
}

void Display::setFullscreen(bool on) {
    if (!window_ || on == isFullscreen()) return;
    if (on) {
        SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
        SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
    }
    if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        logf(LogPriority::Warn, kTag, "cannot change to or from full screen: %s", SDL_GetError());
        return;
    }
    // Back as it was, also for a window that opened full screen and so was never placed.
    if (!on) {
        SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
        SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
    }
}

bool Display::isFullscreen() const {
    return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
}

WindowOptions Display::windowState() const {
    WindowOptions state;
    if (!window_) return state;
    SDL_Rect place = windowed_;
    if (!isFullscreen()) {
        SDL_GetWindowPosition(window_, &place.x, &place.y);
        SDL_GetWindowSize(window_, &place.w, &place.h);
    }
    state.x = place.x;
    state.y = place.y;
    state.width = place.w;
    state.height = place.h;
    state.fullscreen = isFullscreen();
    return state;
}

SDL_Surface* Display::readCanvas() const {
    if (surface_) return SDL_ConvertSurfaceFormat(surface_, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(canvasSize_.width),
                                                      static_cast<int>(canvasSize_.height), 32, SDL_PIXELFORMAT_RGBA32);
    if (!out) return nullptr;
    SDL_Texture* previous = SDL_GetRenderTarget(renderer_);
    SDL_SetRenderTarget(renderer_, canvas_);
    const int read = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, out->pixels, out->pitch);
    SDL_SetRenderTarget(renderer_, previous);
    if (read != 0) {
        SDL_FreeSurface(out);
        return nullptr;
    }
    return out;
}

// The canvas brought to the design size, the size every screenshot has whatever the screen.
SDL_Surface* Display::readDesignSize() const {
    SDL_Surface* pixels = readCanvas();
    if (!pixels || (pixels->w == static_cast<int>(design_.width) && pixels->h == static_cast<int>(design_.height)))
        return pixels;
    SDL_Surface* scaled = SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(design_.width),
                                                         static_cast<int>(design_.height), 32, SDL_PIXELFORMAT_RGBA32);
    if (scaled && SDL_SoftStretchLinear(pixels, nullptr, scaled, nullptr) != 0) {
        SDL_FreeSurface(scaled);
        scaled = nullptr;
    }
    SDL_FreeSurface(pixels);
    return scaled;
}

bool Display::saveScreenshot(const std::string& path, std::string& error) const {
    SDL_Surface* pixels = readDesignSize();
    if (!pixels) {
        error = std::string("cannot read the frame: ") + SDL_GetError();
        return false;
    }
    // Written as it is encoded, every write checked, so a full disk is seen (and the first bytes
    // leave as soon as the frame has been read back).
    struct Sink {
        CheckedFile file;
        std::string error;
    } out;
    if (!out.file.open(path, error)) {
        SDL_FreeSurface(pixels);
        return false;
    }
    SDL_RWops* stream = SDL_AllocRW();
    if (stream) {
        stream->hidden.unknown.data1 = &out;
        stream->write = [](SDL_RWops* rw, const void* bytes, size_t size, size_t count) -> size_t {
            auto* sink = static_cast<Sink*>(rw->hidden.unknown.data1);
            const bool written =
                sink->error.empty() && sink->file.write({static_cast<const char*>(bytes), size * count}, sink->error);
            return written ? count : 0;
        };
        stream->close = [](SDL_RWops* rw) { SDL_FreeRW(rw); return 0; };
    }
    const bool encoded = stream && IMG_SavePNG_RW(pixels, stream, 1) == 0;
    SDL_FreeSurface(pixels);
    // The encoder may carry on past a failed write, so the sink's word comes first.
    if (!out.error.empty()) {
        error = out.error;
        return false;
    }
    if (!encoded) {
        error = "cannot write " + path + ": " + IMG_GetError();
        return false;
    }
    return out.file.close(error);
}

Size Display::windowSize() const {
    if (!window_) return design_;
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return {static_cast<float>(w), static_cast<float>(h)};
}

}  // namespace engine

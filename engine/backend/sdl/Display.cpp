// The window and the offscreen surface behind one design-size canvas.
#include "engine/backend/sdl/Display.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <algorithm>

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

}  // namespace

std::unique_ptr<Display> Display::openWindow(const WindowOptions& options, Size design) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        logf(LogPriority::Error, kTag, "no video: %s", SDL_GetError());
        return nullptr;
    }
    std::unique_ptr<Display> display(new Display());
    display->design_ = design;
    int width = options.width, height = options.height;
    if (width <= 0 || height <= 0) defaultWindowSize(design, width, height);
    display->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        width, height, SDL_WINDOW_RESIZABLE);
    if (!display->window_) {
        logf(LogPriority::Error, kTag, "cannot open a window: %s", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    const Uint32 flags = SDL_RENDERER_TARGETTEXTURE | (options.vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
    display->renderer_ = SDL_CreateRenderer(display->window_, -1, flags | SDL_RENDERER_ACCELERATED);
    if (!display->renderer_) display->renderer_ = SDL_CreateRenderer(display->window_, -1, flags);
    if (!display->renderer_ || !display->makeCanvas()) {
        logf(LogPriority::Error, kTag, "cannot draw into the window: %s", SDL_GetError());
        return nullptr;
    }
    return display;
}

std::unique_ptr<Display> Display::openOffscreen(Size design) {
    std::unique_ptr<Display> display(new Display());
    display->design_ = design;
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

bool Display::makeCanvas() {
    canvas_ = SDL_CreateTexture(renderer_, kCanvasFormat, SDL_TEXTUREACCESS_TARGET,
                                static_cast<int>(design_.width), static_cast<int>(design_.height));
    if (!canvas_) return false;
    SDL_SetTextureScaleMode(canvas_, SDL_ScaleModeLinear);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    return true;
}

Display::~Display() {
    // Textures die with their renderer: those still held elsewhere see the lifetime expire
    // and do not destroy themselves a second time.
    lifetime_.reset();
    if (canvas_) SDL_DestroyTexture(canvas_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
    if (window_) {
        SDL_DestroyWindow(window_);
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
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, canvas_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
}

SDL_Surface* Display::readCanvas() const {
    if (surface_) return SDL_ConvertSurfaceFormat(surface_, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(design_.width),
                                                      static_cast<int>(design_.height), 32, SDL_PIXELFORMAT_RGBA32);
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

bool Display::saveScreenshot(const std::string& path, std::string& error) const {
    SDL_Surface* pixels = readCanvas();
    if (!pixels) {
        error = std::string("cannot read the frame: ") + SDL_GetError();
        return false;
    }
    // Encoded in memory first: the file is written by the one checked writer, so a full disk is
    // seen rather than leaving a truncated picture behind.
    std::string png;
    SDL_RWops* sink = SDL_AllocRW();
    if (sink) {
        sink->hidden.unknown.data1 = &png;
        sink->write = [](SDL_RWops* rw, const void* bytes, size_t size, size_t count) -> size_t {
            static_cast<std::string*>(rw->hidden.unknown.data1)->append(static_cast<const char*>(bytes), size * count);
            return count;
        };
        sink->close = [](SDL_RWops* rw) { SDL_FreeRW(rw); return 0; };
    }
    const bool encoded = sink && IMG_SavePNG_RW(pixels, sink, 1) == 0;
    SDL_FreeSurface(pixels);
    if (!encoded) {
        error = "cannot write " + path + ": " + IMG_GetError();
        return false;
    }
    return Files::writeFile(path, png, error);
}

Size Display::windowSize() const {
    if (!window_) return design_;
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return {static_cast<float>(w), static_cast<float>(h)};
}

}  // namespace engine

// Where frames are drawn: a resizable window, or an offscreen surface for headless runs. The
// window draws through the graphics card where there is one, and with SDL's software renderer
// where OpenGL would run on the processor anyway (which costs several times as much).
// A window's frame is drawn at the window's own pixels (exact fit; in full screen letterboxed to
// the design's shape), so it is shown without scaling: with the software renderer straight into
// the window's pixels, which keep the last frame, so that only the parts that changed need be
// shown again; on a graphics card into a canvas texture of the same size. Offscreen the canvas
// has the design size (800 × 1280), and so do screenshots. Depends on SDL2 and SDL2_image.
#pragma once

#include <SDL2/SDL_pixels.h>
#include <SDL2/SDL_rect.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "engine/base/Geometry.h"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_Window;

namespace engine {

struct WindowOptions {
    std::string title = "Zorbolt";
    // The window's class (X11 WM_CLASS, Wayland app id), which docks match to the desktop
    // entry of the same name; empty leaves SDL's own (the program's name). The environment's
    // SDL_VIDEO_X11_WMCLASS / SDL_VIDEO_WAYLAND_WMCLASS still win.
    std::string windowClass;
    // A picture the desktop shows for the window (task bar, switcher); empty for none.
    std::string iconPath;
    // 0 picks the default: 600 × 960, smaller when the desktop is too low for it.
    int width = 0;
    int height = 0;
    // Where the window's top-left corner goes; centred when unset or off every display.
    std::optional<int> x;
    std::optional<int> y;
    bool fullscreen = false;
    bool vsync = true;
};

class Display {
public:
    static constexpr Size kDesignSize{800, 1280};
    // The canvas's pixel format, the one pictures are copied fastest from.
    static constexpr std::uint32_t kCanvasFormat = SDL_PIXELFORMAT_ARGB8888;

    // A window on the desktop; null (logged) when there is no display, also when SDL would fall
    // back to a driver that shows nothing without being asked for it by name.
    static std::unique_ptr<Display> openWindow(const WindowOptions& options, Size design = kDesignSize);
    // A software renderer on a surface; needs no display and no SDL video.
    static std::unique_ptr<Display> openOffscreen(Size design = kDesignSize);

    ~Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    SDL_Renderer* renderer() const { return renderer_; }
    SDL_Window* window() const { return window_; }
    bool isWindow() const { return window_ != nullptr; }
    Size designSize() const { return design_; }

    // The window and its renderer made again as they are now, for a graphics context that was
    // lost and came back empty; every texture made before is gone. False (logged): no window now.
    bool renew();
    // Gives the canvas the size the screen calls for (or the design's, see setDesignCanvas), if
    // that changed.
    void fitCanvasToScreen();
    // While on, a window's frames are drawn into a canvas of the design size instead (what a
    // screenshot shows, whatever the window); the window keeps what it shows.
    void setDesignCanvas(bool on);
    // Starts a frame: the canvas becomes the target and is cleared to black.
    void beginFrame();
    // Ends a frame: the window shows the canvas over its area; offscreen, nothing.
    void present();
    // The same where only these parts of the canvas (its pixels, as drawn) changed since the
    // last frame shown: a window that keeps its pixels shows only them; empty shows it whole.
    void presentParts(std::span<const SDL_Rect> parts);
    // Frames go straight into the window's own pixels (a window on the software renderer).
    bool drawsIntoWindow() const { return direct_ && !canvas_; }
    // The renderer draws on the processor (SDL's software renderer).
    bool software() const { return software_; }

    // The canvas as a PNG of the design size; false with the reason in error when it cannot be
    // written.
    bool saveScreenshot(const std::string& path, std::string& error) const;
    // The canvas pixels at its own size as RGBA8888 rows (tests read them); null when they
    // cannot be read.
    SDL_Surface* readCanvas() const;
    // The canvas's size in pixels: world space is stretched onto it.
    Size canvasSize() const { return canvasSize_; }

    // The window's size in the units its mouse events use; offscreen, the canvas size.
    Size windowSize() const;
    // The part of the window the canvas is shown in, in the same units: all of it, or in full
    // screen the largest rectangle of the design's shape, centred (black bars beside it).
    Rect viewport() const;

    // Full screen on the window's display (keyboard: F11, Alt+Enter) and back; offscreen nothing.
    void setFullscreen(bool on);
    bool isFullscreen() const;
    // What the next launch should open: the window's place and size when it was last not
    // full screen, and whether it is full screen now.
    WindowOptions windowState() const;
    // What the frame is drawn into: the canvas texture, null for the renderer's own target (the
    // window's pixels, or the surface offscreen).
    SDL_Texture* canvasTarget() const { return canvas_; }
    // Expires when the SDL renderer goes, and every texture made with it.
    std::weak_ptr<const void> lifetime() const { return lifetime_; }

private:
    Display() = default;
    bool createWindow();
    void closeWindow();
    bool makeCanvas(int width, int height);
    SDL_Rect viewportPixels() const;
    SDL_Surface* readDesignSize() const;

    Size design_ = kDesignSize;
    WindowOptions options_;            // window only: what it was opened with
    bool ownsVideo_ = false;           // window only: SDL video (and controllers) quit with it
    SDL_Window* window_ = nullptr;
    SDL_Surface* surface_ = nullptr;   // offscreen target
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* canvas_ = nullptr;    // window only: the target texture
    bool software_ = true;
    bool direct_ = false;              // a window drawn into on the processor
    bool designCanvas_ = false;        // see setDesignCanvas
    SDL_Rect directView_{0, 0, 0, 0};  // where the canvas lies in the window's pixels, drawn into directly
    Size canvasSize_ = kDesignSize;
    SDL_Point lastAsked_{0, 0};        // the canvas size the screen last called for
    SDL_Rect windowed_{0, 0, 0, 0};    // the window's place and size before it went full screen
    std::shared_ptr<const void> lifetime_ = std::make_shared<int>(0);
};

}  // namespace engine

// The application delegate's base: the game derives from it and answers the platform's
// lifecycle (launch, background, foreground). The host drives it through launch(),
// enterBackground() and enterForeground(), each of which is journaled.
// Depends on Journal and Log.
#pragma once

namespace engine {

// The drawing surface the delegate asks for, in bits per channel.
struct GLContextAttrs {
    int red = 8, green = 8, blue = 8, alpha = 8;
    int depth = 24, stencil = 8;
    bool multisampling = false;
};

class Application {
public:
    // The one live delegate (the latest constructed), or null.
    static Application* instance();

    Application();
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Asked before the view exists.
    virtual GLContextAttrs glContextAttrs() const { return {}; }
    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;

    // The host's side. launch runs once: a second call is ignored and returns false.
    bool launch();
    void enterBackground();
    void enterForeground();

private:
    bool launched_ = false;
};

}  // namespace engine

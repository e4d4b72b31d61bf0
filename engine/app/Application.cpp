// The delegate singleton: set by the constructor, cleared by the destructor of the same object.
#include "engine/app/Application.h"

#include "engine/platform/Journal.h"
#include "engine/platform/Log.h"

namespace engine {
namespace {
// Holds one global pointer to the current delegate and turns host calls into the game's callbacks,
// writing a journal line before each.
Application* gApplication = nullptr;

void journalApp(const char* op) { JournalEntry("app").set("op", op).commit(); }
}  // namespace

Application* Application::instance() { return gApplication; }

Application::Application() { gApplication = this; }

Application::~Application() {
    // A newer delegate may have taken the pointer, and destroying an older one must not clear it.
    if (gApplication == this) gApplication = nullptr;
}

bool Application::launch() {
    if (launched_) {
        log(LogPriority::Warn, "Application", "launch asked again; ignored");
        return false;
    }
    // Set before the callback, so a nested launch, or one after a failed start, is refused too.
    launched_ = true;
    journalApp("launch");
    return applicationDidFinishLaunching();
}

void Application::enterBackground() {
    journalApp("background");
    applicationDidEnterBackground();
}

void Application::enterForeground() {
    journalApp("foreground");
    applicationWillEnterForeground();
}

}  // namespace engine

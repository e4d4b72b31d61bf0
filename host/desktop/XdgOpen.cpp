// The desktop's browser and clipboard for DesktopLinks: xdg-open and SDL's clipboard.
#include <SDL.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "engine/platform/Log.h"
#include "host/desktop/DesktopLinks.h"

extern char** environ;

namespace host {
namespace {
constexpr const char* kTag = "DesktopLinks";
}  // namespace

void reapBrowsers(std::vector<pid_t>& children) {
    // waitpid with WNOHANG gives 0 for a child that is still running, which stays in the list. The
    // child's pid or -1 drops it. Without this call a finished xdg-open would remain a zombie for
    // as long as the game runs.
    std::erase_if(children, [](pid_t child) {
        int status = 0;
        return waitpid(child, &status, WNOHANG) != 0;  // finished, or no longer ours
    });
}

bool openInBrowser(const std::string& url, std::vector<pid_t>& children) {
    reapBrowsers(children);
    if (!isWebUrl(url)) {
        engine::logf(engine::LogPriority::Warn, kTag, "not an http or https link, not opened: %s", url.c_str());
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child reads from /dev/null, so it cannot take input from the terminal the game was
    // started in.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::string program = "xdg-open";
    std::string argument = url;
    // argv wants writable characters, hence the two local strings. No shell is involved, so a "&"
    // or ";" in the link stays part of the one argument.
    char* const argv[] = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    const int error = posix_spawnp(&child, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself, so errno is not consulted.
    if (error != 0) {
        engine::logf(engine::LogPriority::Warn, kTag, "cannot start xdg-open for %s: %s", url.c_str(),
                     std::strerror(error));
        return false;
    }
    // Success means only that the process was started; its exit status is collected later and not
    // looked at.
    children.push_back(child);
    engine::logf(engine::LogPriority::Info, kTag, "opening %s", url.c_str());
    return true;
}

bool copyToClipboard(const std::string& text) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        engine::log(engine::LogPriority::Info, kTag, "no clipboard available (no window)");
        return false;
    }
    if (SDL_SetClipboardText(text.c_str()) != 0) {
        engine::logf(engine::LogPriority::Warn, kTag, "cannot set the clipboard: %s", SDL_GetError());
        return false;
    }
    return true;
}

}  // namespace host

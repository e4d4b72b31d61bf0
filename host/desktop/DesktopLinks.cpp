/*
 * Turns the game's wishes to show a page or share a text into a browser launch or a clipboard
 * write. A page request picks a configured link, fills in the store identifier where the link has
 * a place for it, and passes through one private step that stops empty links before the opener
 * sees them. The built-in opener checks the scheme, starts xdg-open without waiting and keeps its
 * process id, so that later launches and the destructor can collect launchers that have ended.
 * Sharing skips the browser: the filled text is logged and then given to the clipboard function.
 */
#include "host/desktop/DesktopLinks.h"

#include <SDL.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "engine/platform/Log.h"

// POSIX leaves this declaration to the program; posix_spawnp takes the environment as an argument.
extern char** environ;

namespace host {
namespace {

constexpr const char* kTag = "DesktopLinks";

// The search goes on behind the inserted value, so a value holding the placeholder is not expanded
// again and the loop ends: "a{id}" filled with "{id}x" gives "a{id}x". The placeholder must not be
// empty, since an empty one is found at each position.
std::string fill(std::string text, const std::string& placeholder, const std::string& value) {
    for (std::size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size())) {
        text.replace(at, placeholder.size(), value);
    }
    return text;
}

std::string percentEncode(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, because a negative char would break both isalnum and the index into kHex. Bytes
    // are encoded one by one: '/' is 0x2F and becomes "%2F", and a two-byte UTF-8 letter becomes
    // two escapes.
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

// A game's page from a link template: "{id}" becomes the percent-encoded store identifier, so
// that no identifier can reshape the link; "" for no template.
std::string pageOf(const std::string& url, const std::string& storeId) {
    return url.empty() ? std::string() : fill(url, "{id}", percentEncode(storeId));
}

bool isWebUrl(const std::string& url) {
    // Without a ':' the whole text counts as the scheme, and the "://" test below then fails.
    std::string scheme = url.substr(0, url.find(':'));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    const bool printable =
        std::all_of(url.begin(), url.end(), [](unsigned char c) { return c > 0x20 && c != 0x7f; });
    return (scheme == "http" || scheme == "https") && url.compare(scheme.size(), 3, "://") == 0 && printable;
}

// Collects ended launchers without waiting, so they don't stay behind as zombies. waitpid gives 0
// for a child still running, which keeps its id for the next round; a collected id must go, as the
// system may reuse it.
void reapFinished(std::vector<pid_t>& children) {
    std::erase_if(children, [](pid_t child) {
        int status = 0;
        return waitpid(child, &status, WNOHANG) != 0;  // finished, or no longer ours
    });
}

}  // namespace

bool openInBrowser(const std::string& url, std::vector<pid_t>& children) {
    reapFinished(children);
    if (!isWebUrl(url)) {
        engine::logf(engine::LogPriority::Warn, kTag, "not an http or https link, not opened: %s", url.c_str());
        return false;
    }
    // The launcher gets an empty standard input, so it can't take what is typed at the game's
    // terminal; its output streams stay inherited.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The argument vector wants writable characters, hence the local copies.
    std::string program = "xdg-open";
    std::string argument = url;
    char* const argv[] = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    // The error number is the return value, not errno. Zero only means that the process started;
    // what xdg-open makes of the link is not learnt here.
    const int error = posix_spawnp(&child, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        engine::logf(engine::LogPriority::Warn, kTag, "cannot start xdg-open for %s: %s", url.c_str(),
                     std::strerror(error));
        return false;
    }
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

DesktopLinks::DesktopLinks(LinkSettings links, Opener opener, Clipboard clipboard)
    : links_(std::move(links)), opener_(std::move(opener)), clipboard_(std::move(clipboard)) {
    // This lambda holds the object's address to reach children_, so the object must not be copied
    // or moved. With an injected opener children_ stays empty.
    if (!opener_) opener_ = [this](const std::string& url) { return openInBrowser(url, children_); };
    if (!clipboard_) clipboard_ = copyToClipboard;
}

DesktopLinks::~DesktopLinks() { reapFinished(children_); }

void DesktopLinks::open(const char* what, const std::string& url) {
    if (url.empty()) {
        engine::logf(engine::LogPriority::Info, kTag, "no link configured for %s", what);
        return;
    }
    opener_(url);
}

void DesktopLinks::showFB() { open("the social page (link.social)", links_.socialUrl); }

void DesktopLinks::showAppDownload(const std::string& storeId, int market) {
    engine::logf(engine::LogPriority::Debug, kTag, "store page of \"%s\" (store %d)", storeId.c_str(), market);
    // A phone's store page is a poor target on the desktop, but the only one unless the game has
    // a desktop page; either opens in the browser.
    if (!links_.desktopStoreUrl.empty())
        return open("desktop pages (link.desktop_store)", pageOf(links_.desktopStoreUrl, storeId));
    open("store pages (link.store)", storeLink(storeId));
}

void DesktopLinks::showCrossAd(int index, int market) {
    engine::logf(engine::LogPriority::Debug, kTag, "promotion %d (store %d)", index, market);
    // Promotions count from 1 and the array from 0: index 4 reads element 3. The check must come
    // first, as 0 would wrap to a huge position.
    if (index < 1 || index > static_cast<int>(links_.promotionUrls.size())) {
        engine::logf(engine::LogPriority::Warn, kTag, "no promotion %d; only 1 to 4 exist", index);
        return;
    }
    const std::string what = "promotion " + std::to_string(index) + " (link.promotion." + std::to_string(index) + ")";
    open(what.c_str(), links_.promotionUrls[static_cast<std::size_t>(index - 1)]);
}

void DesktopLinks::showAppSharing(const std::string& title, const std::string& packageId, int market) {
    const std::string text = shareText(title, packageId);
    engine::logf(engine::LogPriority::Info, kTag, "share text (store %d): %s", market, text.c_str());
    clipboard_(text);
}

std::string DesktopLinks::storeLink(const std::string& storeId) const { return pageOf(links_.storeUrl, storeId); }

std::string DesktopLinks::shareText(const std::string& title, const std::string& packageId) const {
    // The link goes in last, so its text is never searched for "{title}".
    return fill(fill(links_.shareText, "{title}", title), "{link}", storeLink(packageId));
}

}  // namespace host

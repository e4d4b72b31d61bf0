// The Java part's page and sharing services on the desktop: the social page, a game's desktop
// page (or, where it has none, its store page) and the promotions open in the desktop's browser;
// the share text, with the store page that phones open, goes on the clipboard.
// The browser and the clipboard are injectable so tests can see what was asked.
// Depends on DesktopConfig, SDL's clipboard, posix_spawn and the log.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "host/desktop/DesktopConfig.h"

namespace host {

// Opens an http or https URL with xdg-open (an argument vector, never a shell); false and
// logged for any other URL or when xdg-open cannot be started. children collects the
// started process ids; finished ones are reaped on the next call.
bool openInBrowser(const std::string& url, std::vector<pid_t>& children);

// Puts text on the clipboard when SDL's video is running; false and logged otherwise.
bool copyToClipboard(const std::string& text);

class DesktopLinks {
public:
    using Opener = std::function<bool(const std::string& url)>;
    using Clipboard = std::function<bool(const std::string& text)>;

    // Without an opener or clipboard, the desktop's browser and SDL's clipboard are used.
    explicit DesktopLinks(LinkSettings links, Opener opener = {}, Clipboard clipboard = {});
    ~DesktopLinks();  // reaps the browser launchers that have finished; never waits
    DesktopLinks(const DesktopLinks&) = delete;
    DesktopLinks& operator=(const DesktopLinks&) = delete;

    void showFB();                                                   // "showFB" ()V
    void showAppDownload(const std::string& storeId, int market);    // "showAppDownload" (Ljava/lang/String;I)V
    void showCrossAd(int index, int market);                         // "showCrossAd" (II)V, index 1..4
    void showAppSharing(const std::string& title, const std::string& packageId, int market);  // "showAppSharing"

    // The store page of a store identifier (percent-encoded into link.store's "{id}"), or ""
    // when no store link is configured.
    std::string storeLink(const std::string& storeId) const;
    // link.share_text with "{title}" and "{link}" filled in.
    std::string shareText(const std::string& title, const std::string& packageId) const;

private:
    void open(const char* what, const std::string& url);

    LinkSettings links_;
    Opener opener_;
    Clipboard clipboard_;
    std::vector<pid_t> children_;
};

}  // namespace host

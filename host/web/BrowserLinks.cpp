// The browser's links and clipboard for DesktopLinks: a new tab and the page's clipboard;
// no launcher processes to reap.
#include "engine/platform/Log.h"
#include "host/desktop/DesktopLinks.h"
#include "host/web/BrowserPage.h"

namespace host {
namespace {
constexpr const char* kTag = "DesktopLinks";
}  // namespace

void reapBrowsers(std::vector<pid_t>&) {}

bool openInBrowser(const std::string& url, std::vector<pid_t>&) {
    if (!page::openInNewTab(url)) {
        engine::logf(engine::LogPriority::Warn, kTag, "not an http or https link, not opened: %s", url.c_str());
        return false;
    }
    engine::logf(engine::LogPriority::Info, kTag, "opening %s", url.c_str());
    return true;
}

bool copyToClipboard(const std::string& text) {
    if (page::copyToClipboard(text)) return true;
    engine::log(engine::LogPriority::Warn, kTag, "the page's clipboard refused the text");
    return false;
}

}  // namespace host

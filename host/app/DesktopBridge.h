// The desktop's real Java-part services behind the bridge class: HTTP to the configured
// service, the account cipher, links in the browser, the clipboard, consent and the files
// directory; no adverts. Depends on JavaPart and host/desktop.
#pragma once

#include <filesystem>
#include <memory>

#include "host/desktop/DesktopConfig.h"
#include "host/desktop/DesktopLinks.h"
#include "host/desktop/HttpService.h"
#include "host/jni/JavaPart.h"

namespace host {

class DesktopBridge {
public:
    // Defines every bridge method on part with its desktop service, then installs part.
    DesktopBridge(JavaPart& part, DesktopConfig config, std::filesystem::path dataDir);
    // Delivers finished HTTP exchanges; the frame loop calls it once a frame.
    void poll();
    std::size_t pendingRequests() const { return http_.pending(); }

private:
    JavaPart& part_;
    DesktopConfig config_;
    std::filesystem::path dataDir_;
    DesktopLinks links_;
    HttpService http_;
};

}  // namespace host

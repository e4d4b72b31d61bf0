// The two settings of the account and score service that the request framing carries: the host
// name and the credential of its "ZentuAuth" header. The host program fills them from its
// configuration at start-up; nothing is compiled in, and neither is ever logged.
// Depends on the standard library only.
#pragma once

#include <string>

struct FramingSettings {
    std::string host;        // e.g. "scores.example.org"
    std::string credential;  // Base64 of "user:password", the HTTP Basic form

    static FramingSettings& instance() {
        static FramingSettings settings;
        return settings;
    }
};

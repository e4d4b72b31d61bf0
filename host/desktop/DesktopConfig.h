// The desktop Java part's settings: the online service, the account cipher's key texts,
// the consent default and the links. Read from key=value files in layers (the packaged
// defaults, then the data directory's file, then an explicit file) and from environment
// variables last. Depends on the engine's log and Quote.
//
// File format: one "key = value" a line; blanks around key and value are dropped; a line
// whose first non-blank character is '#' is a comment, and so is an empty line. The value
// runs to the end of the line ('#' and '=' inside a value are kept: Base64 ends in '=').
// Every key can also come from the environment as ZORBOLT_ + the key in capitals with '.'
// as '_' (service.url -> ZORBOLT_SERVICE_URL); an empty variable counts as unset.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace host {

struct ServiceSettings {
    std::string baseUrl;      // service.url: "https://host[:port][/prefix]"; plain http only to this machine
    std::string credential;   // service.credential: sent as "ZentuAuth: Basic <credential>"
    std::string caFile;       // service.ca_file: extra trusted certificates (PEM), empty for the system's
    long timeoutMs = 15000;   // service.timeout_ms: the whole exchange, connection included
    std::size_t maxReplyBytes = 1 << 20;  // service.max_reply_bytes: longer replies count as failed
};

struct LinkSettings {
    std::string socialUrl;                 // link.social
    std::string storeUrl;                  // link.store: "{id}" stands for the store identifier
    // link.desktop_store: where a game has a page for the desktop (same "{id}"); empty: none,
    // and the store pages open in the browser as they are.
    std::string desktopStoreUrl;
    std::array<std::string, 4> promotionUrls;  // link.promotion.1 .. link.promotion.4
    std::string shareText;                 // link.share_text: "{title}" and "{link}" (the store page)
};

struct DesktopConfig {
    ServiceSettings service;
    std::string keyModulus;     // key.modulus: LoginDialog::modulus, 88 Base64 characters
    std::string keyDelement;    // key.delement: LoginDialog::delement, 88 Base64 characters
    std::string consentDefault = "1";  // consent.default: QueryConsent's answer until one is stored
    LinkSettings links;
    // Where the built-in service leaves its mail (not a setting: the embedded service fills it);
    // empty with a shared service, whose mail really goes out.
    std::filesystem::path mailFolder;

    // Returns the value of an environment variable, or nothing when it is unset.
    using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;
    static std::optional<std::string> processEnvironment(const std::string& name);

    // Reads each existing file of layers in order (later ones win), then the environment.
    // A missing file is skipped; a bad line or unknown key is logged (never with its value)
    // and skipped. Never fails.
    static DesktopConfig load(const std::vector<std::filesystem::path>& layers,
                              const EnvLookup& env = processEnvironment);

    // Why a file named on the command line cannot serve as a layer ("" when it can).
    static std::string unreadable(const std::filesystem::path& path);

    // The packaged defaults under the asset root and the data directory's override, in order.
    static std::vector<std::filesystem::path> standardLayers(const std::filesystem::path& assetRoot,
                                                             const std::filesystem::path& dataDir);
};

}  // namespace host

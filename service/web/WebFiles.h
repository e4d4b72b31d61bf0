// The web edition's files as zorbolt-service serves them from a web root: read once at start
// into memory (only the files found there then are ever served, so no request names a path of
// its own), each with its type, its precompressed gzip and brotli copies, an ETag, cache rules
// and, for the page, a content security policy; plus the small settings document that gives the
// page the service's credential and key texts. Depends on HttpServer's request and answer only.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "service/http/HttpServer.h"

namespace service::web {

// The page's settings document's name under the web root.
inline constexpr std::string_view kPageSettingsName = "zorbolt-web.json";

struct PageSecrets {
    std::string credential;   // what the page sends as "ZentuAuth: Basic <credential>"
    std::string keyModulus;   // the account cipher's two key texts
    std::string keyDelement;
};

class WebFiles {
public:
    // Reads every regular file directly in root and in its icons/ folder; a NAME.gz or
    // NAME.br beside NAME is its compressed copy. Null with the reason in error when root has no index.html.
    static std::unique_ptr<WebFiles> open(const std::filesystem::path& root, const PageSecrets& secrets,
                                          std::string& error);

    // The answer to a GET of target (the request line's path, a query ignored).
    HttpAnswer answer(std::string_view target, std::string_view acceptEncoding, std::string_view ifNoneMatch) const;

    // The installed game's web folder beside an installed service (PREFIX/bin/zorbolt-service
    // -> PREFIX/share/zorbolt/web), or "" when there is none.
    static std::filesystem::path installedRoot();

private:
    struct File {
        const char* type = nullptr;  // a literal of the kinds' table
        std::string cacheControl;
        std::string body;
        std::string gzip;    // empty: none
        std::string brotli;  // empty: none
        std::string etag;    // of body; a copy's is the same with "-gz" or "-br"
        bool page = false;  // an HTML page: sent with the content security policy
    };
    void add(const std::string& name, std::string body, std::string gzip, std::string brotli);

    std::map<std::string, File, std::less<>> files_;  // by path: "/index.html", "/icons/x.png"
};

}  // namespace service::web

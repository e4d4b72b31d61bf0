/*
 * Serves a web root from memory: the files are read once, with their compressed copies, types,
 * cache rules and ETags settled then, and requests are answered from that map without touching the
 * disk. open fills the map through add and puts in the page's settings, built from the secrets, as
 * one more entry; answer then finds the path, picks an encoding and decides between the body and a
 * 304. Changes on disk or in the secrets therefore show only after another open. A request target
 * is just a key to the map, so a name that was not loaded gets a 404.
 */
#include "service/web/WebFiles.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <system_error>

namespace service::web {
namespace {

namespace fs = std::filesystem;

// Scripts and WebAssembly only from the page's own origin, and requests only back to it.
constexpr const char* kPagePolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; img-src 'self' data:; "
    "connect-src 'self'; worker-src 'self'; manifest-src 'self'; object-src 'none'; base-uri 'none'; "
    "frame-ancestors 'none'; form-action 'none'";
// The largest file read from a web root; the game's data file is a few megabytes.
constexpr std::uintmax_t kMostBytes = 64u << 20;

struct Kind {
    std::string_view extension;
    const char* type;
};
constexpr std::array kKinds{
    Kind{".html", "text/html; charset=utf-8"}, Kind{".js", "text/javascript; charset=utf-8"},
    Kind{".css", "text/css; charset=utf-8"},   Kind{".wasm", "application/wasm"},
    Kind{".data", "application/octet-stream"}, Kind{".webmanifest", "application/manifest+json"},
    Kind{".json", "application/json"},         Kind{".png", "image/png"},
    Kind{".svg", "image/svg+xml"},             Kind{".ico", "image/x-icon"},
    Kind{".txt", "text/plain; charset=utf-8"},
};

// Doubles as the list of what is loaded, since open skips a name that gives null. The size test
// keeps out a name that is nothing but an extension, such as ".html".
const char* typeOf(std::string_view name) {
    for (const Kind& kind : kKinds) {
        if (name.size() > kind.extension.size() && name.ends_with(kind.extension)) return kind.type;
    }
    return nullptr;
}

// A file that shrinks after file_size makes the read come up short, which counts as a failure. By
// then out already holds size zero bytes, so a caller that goes on after false has to clear it.
bool readWhole(const fs::path& path, std::string& out) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    if (error || size > kMostBytes) return false;
    std::ifstream in(path, std::ios::binary);
    out.assign(static_cast<std::size_t>(size), '\0');
    return static_cast<bool>(in.read(out.data(), static_cast<std::streamsize>(size)));
}

// FNV-1a over the bytes: an ETag only has to change when the file does.
std::string digest(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const unsigned char c : bytes) hash = (hash ^ c) * 0x100000001b3ull;
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// JSON string text: the values are Base64, but nothing in them may break the document.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    // With a signed char, UTF-8 bytes above 0x7F would be negative and get escaped as controls;
    // unsigned, they pass through unchanged.
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') out += '\\', out += static_cast<char>(c);
        else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else out += static_cast<char>(c);
    }
    return out + '"';
}

std::string_view trimmed(std::string_view text) {
    const std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos) return {};
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// Whether an Accept-Encoding list takes coding: named (or "*") without a zero weight.
bool accepts(std::string_view acceptEncoding, std::string_view coding) {
    while (!acceptEncoding.empty()) {
        const std::size_t comma = acceptEncoding.find(',');
        const std::string_view item = acceptEncoding.substr(0, comma);
        acceptEncoding = comma == std::string_view::npos ? std::string_view() : acceptEncoding.substr(comma + 1);
        const std::size_t semicolon = item.find(';');
        const std::string_view name = trimmed(item.substr(0, semicolon));
        if (name != coding && name != "*") continue;
        const std::string_view weight =
            semicolon == std::string_view::npos ? std::string_view() : trimmed(item.substr(semicolon + 1));
        // Index 3 is just past "q=0": "q=0.5" has a 5 there and is accepted, while "q=0" and
        // "q=0.000" have no digit from 1 to 9 and are refused. A missing weight is accepted.
        const bool zero = weight.starts_with("q=0") && weight.find_first_of("123456789", 3) == std::string_view::npos;
        return !zero;
    }
    return false;
}

// The header may list several tags or mark them W/, so the tag is searched for as text. Its own
// quotes keep it from matching part of another: "1f", quotes included, is not found in "1f-gz".
bool etagMatches(std::string_view ifNoneMatch, const std::string& etag) {
    return ifNoneMatch == "*" || ifNoneMatch.find(etag) != std::string_view::npos;
}

}  // namespace

void WebFiles::add(const std::string& name, std::string body, std::string gzip, std::string brotli) {
    File file;
    file.type = typeOf(name);
    file.page = name.ends_with(".html");
    // Names without a version in them are checked again on every use (a new build replaces them);
    // the icons seldom change.
    file.cacheControl = name.starts_with("/icons/") ? "public, max-age=86400" : "no-cache";
    // Has to come before body is moved away. The tag is that of the plain bytes; answer derives
    // those of the compressed copies from it.
    file.etag = "\"" + digest(body) + "\"";
    file.body = std::move(body);
    file.gzip = std::move(gzip);
    file.brotli = std::move(brotli);
    files_[name] = std::move(file);
}

std::unique_ptr<WebFiles> WebFiles::open(const fs::path& root, const PageSecrets& secrets, std::string& error) {
    std::error_code failed;
    if (!fs::is_regular_file(root / "index.html", failed)) {
        error = "the web root " + root.string() + " holds no index.html";
        return nullptr;
    }
    std::unique_ptr<WebFiles> files(new WebFiles());
    for (const char* folder : {"", "icons"}) {
        const fs::path dir = root / folder;
        if (!fs::is_directory(dir, failed)) continue;
        for (const auto& entry : fs::directory_iterator(dir, failed)) {
            const std::string name = entry.path().filename().string();
            // Compressed copies are picked up below with the file they belong to, not as entries
            // of their own, and a disk file with the settings' name gives way to the entry built
            // from the secrets.
            if (!entry.is_regular_file(failed) || name.ends_with(".gz") || name.ends_with(".br") || !typeOf(name) ||
                name.starts_with(".") || name == kPageSettingsName)
                continue;
            std::string body, gzip, brotli;
            if (!readWhole(entry.path(), body)) {
                error = "cannot read " + entry.path().string();
                return nullptr;
            }
            // A copy that cannot be read is left out: the file goes as it is, or in the other copy.
            for (auto [suffix, copy] : {std::pair{".gz", &gzip}, std::pair{".br", &brotli}}) {
                const fs::path compressed = entry.path().string() + suffix;
                // An empty string is how answer knows there is no copy.
                if (fs::is_regular_file(compressed, failed) && !readWhole(compressed, *copy)) copy->clear();
            }
            files->add(std::string("/") + (*folder ? std::string(folder) + "/" : "") + name, std::move(body),
                       std::move(gzip), std::move(brotli));
        }
    }
    files->add("/" + std::string(kPageSettingsName),
               "{\"credential\":" + quoted(secrets.credential) + ",\"modulus\":" + quoted(secrets.keyModulus) +
                   ",\"delement\":" + quoted(secrets.keyDelement) + "}",
               {}, {});
    return files;
}

HttpAnswer WebFiles::answer(std::string_view target, std::string_view acceptEncoding,
                            std::string_view ifNoneMatch) const {
    // A query or fragment plays no part in the lookup: "/index.html?v=2" finds "/index.html".
    // Nothing is percent-decoded.
    std::string_view path = target.substr(0, target.find_first_of("?#"));
    if (path == "/") path = "/index.html";
    HttpAnswer answer;
    answer.headers = {{"X-Content-Type-Options", "nosniff"}, {"Referrer-Policy", "no-referrer"}};
    const auto found = files_.find(path);
    if (found == files_.end()) {
        answer.status = 404;
        answer.contentType = "text/plain; charset=utf-8";
        answer.body = "Not found\n";
        return answer;
    }
    const File& file = found->second;
    // Brotli is the smaller where both copies exist; browsers offer it over HTTPS only.
    const bool brotli = !file.brotli.empty() && accepts(acceptEncoding, "br");
    const bool gzip = !brotli && !file.gzip.empty() && accepts(acceptEncoding, "gzip");
    const char* const coding = brotli ? "br" : gzip ? "gzip" : nullptr;
    // Each encoding has other bytes and so needs its own tag: the closing quote is cut off and put
    // back after the suffix, which makes "1f" into "1f-br".
    const std::string etag = coding ? file.etag.substr(0, file.etag.size() - 1) + (brotli ? "-br\"" : "-gz\"")
                                    : file.etag;
    answer.contentType = file.type;
    answer.headers.emplace_back("Cache-Control", file.cacheControl);
    answer.headers.emplace_back("ETag", etag);
    // Sent even when the plain body goes out, so that a shared cache does not hand one client's
    // encoding to another that cannot read it.
    if (!file.gzip.empty() || !file.brotli.empty()) answer.headers.emplace_back("Vary", "Accept-Encoding");
    if (file.page) answer.headers.emplace_back("Content-Security-Policy", kPagePolicy);
    // Comes after the headers a 304 should repeat and before Content-Encoding, which describes a
    // body.
    if (!ifNoneMatch.empty() && etagMatches(ifNoneMatch, etag)) {
        answer.status = 304;
        return answer;
    }
    if (coding) answer.headers.emplace_back("Content-Encoding", coding);
    answer.body = brotli ? file.brotli : gzip ? file.gzip : file.body;
    return answer;
}

// A program at /usr/bin/x has its root at /usr/share/zorbolt/web. The path is empty when the link,
// a Linux one, cannot be read or when index.html, which open insists on, is not there.
fs::path WebFiles::installedRoot() {
    std::error_code failed;
    const fs::path program = fs::read_symlink("/proc/self/exe", failed);
    if (failed) return {};
    const fs::path root = program.parent_path().parent_path() / "share" / "zorbolt" / "web";
    return fs::is_regular_file(root / "index.html", failed) ? root : fs::path();
}

}  // namespace service::web

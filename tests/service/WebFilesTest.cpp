// The web edition's files as the service answers for them: only what the web root held at
// start, each with its type, the brotli or gzip copy when the browser takes it, revalidation
// by ETag, the page's security policy, and the page's settings document.
#include <gtest/gtest.h>

#include <fstream>

#include "service/web/WebFiles.h"
#include "support/TestSetup.h"

namespace servicetest {
namespace {

using service::HttpAnswer;
using service::web::WebFiles;

// Gives the first header with exactly this name, case included. A missing header gives an empty
// string, so the tests compare with "" to show that a header was not sent.
std::string header(const HttpAnswer& answer, const std::string& name) {
    for (const auto& [key, value] : answer.headers)
        if (key == name) return value;
    return {};
}

// SetUp fills a web root and then opens it, and the tests ask through get(). The files differ in
// their copies: the wasm file has gzip only, the data file gzip and brotli, the script none. The
// copies are plain marker texts, not compressed data, so a body tells which file it came from.
class WebFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(temp_.path() / "icons");
        write("index.html", "<!doctype html><title>Zorbolt</title>");
        // The length is given because the text contains zero bytes; without it the string would
        // end at the first one and be empty.
        write("zorbolt.wasm", std::string("\0asm\1\0\0\0", 8));
        write("zorbolt.wasm.gz", "GZ-WASM");
        write("zorbolt.js", "var Module;");
        write("zorbolt.data", "DATA");
        write("zorbolt.data.gz", "GZ-DATA");
        write("zorbolt.data.br", "BR-DATA");
        write("icons/zorbolt-192.png", "PNG");
        write("notes.unknownkind", "never served");
        std::string error;
        files_ = WebFiles::open(temp_.path(), {"Y3JlZA==", "bW9k", "ZGVs"}, error);
        ASSERT_TRUE(files_) << error;
    }
    void write(const std::string& name, const std::string& body) {
        // The temporary stream is closed at the end of the statement, so the file is complete on
        // disk before anything reads it. Binary mode keeps the bytes unchanged.
        std::ofstream(temp_.path() / name, std::ios::binary) << body;
    }
    HttpAnswer get(std::string_view target, std::string_view encoding = "", std::string_view etag = "") {
        return files_->answer(target, encoding, etag);
    }

    TempDir temp_;
    std::unique_ptr<WebFiles> files_;
};

TEST_F(WebFilesTest, EachFileGoesWithItsTypeAndThePageWithItsPolicy) {
    // The query after /index.html must not affect the lookup, and /zorbolt-web.json is answered
    // although SetUp writes no such file.
    const struct {
        const char* target;
        const char* type;
    } cases[] = {{"/", "text/html; charset=utf-8"},
                 {"/index.html?autoplay=1", "text/html; charset=utf-8"},
                 {"/zorbolt.wasm", "application/wasm"},
                 {"/zorbolt.js", "text/javascript; charset=utf-8"},
                 {"/icons/zorbolt-192.png", "image/png"},
                 {"/zorbolt-web.json", "application/json"}};
    for (const auto& c : cases) {
        const HttpAnswer answer = get(c.target);
        EXPECT_EQ(answer.status, 200) << c.target;
        EXPECT_STREQ(answer.contentType, c.type) << c.target;
        EXPECT_EQ(header(answer, "X-Content-Type-Options"), "nosniff") << c.target;
    }
    EXPECT_NE(header(get("/"), "Content-Security-Policy").find("script-src 'self' 'wasm-unsafe-eval'"), std::string::npos);
    EXPECT_EQ(header(get("/zorbolt.js"), "Content-Security-Policy"), "");
    EXPECT_EQ(get("/").body, "<!doctype html><title>Zorbolt</title>");
}

TEST_F(WebFilesTest, OnlyTheFilesReadAtStartAreEverServed) {
    write("later.html", "made after the start");
    // A target must match a known name as it stands. /icons/../index.html would lead to the page
    // if it were resolved, yet gets 404, and so does a compressed copy asked for by its own name.
    for (const char* target : {"/later.html", "/../index.html", "/icons/../index.html", "/notes.unknownkind",
                               "/zorbolt.wasm.gz", "//etc/passwd", "/%2e%2e/index.html", ""}) {
        const HttpAnswer answer = get(target);
        EXPECT_EQ(answer.status, 404) << target;
        EXPECT_EQ(answer.body, "Not found\n") << target;
    }
}

TEST_F(WebFilesTest, TheGzipCopyGoesToBrowsersThatTakeIt) {
    // Only a gzip copy exists here, so "br" alone gets the plain file. A quality of zero refuses a
    // coding however it is written, * accepts it, and x-gzip-like shows that the coding's name is
    // matched whole and not as a part of a longer word.
    const struct {
        const char* acceptEncoding;
        bool gzip;
    } cases[] = {{"gzip, deflate, br", true}, {"br;q=1.0, gzip;q=0.8", true}, {"*", true},
                 {"", false},                 {"br", false},                  {"gzip;q=0", false},
                 {"gzip;q=0.000", false},     {"gzip;q=0.5", true},           {"x-gzip-like", false}};
    for (const auto& c : cases) {
        const HttpAnswer answer = get("/zorbolt.wasm", c.acceptEncoding);
        EXPECT_EQ(answer.body == "GZ-WASM", c.gzip) << c.acceptEncoding;
        EXPECT_EQ(header(answer, "Content-Encoding"), c.gzip ? "gzip" : "") << c.acceptEncoding;
        // Sent with the plain body too: without it a shared cache could hand a stored gzip body to
        // a browser that cannot read it.
        EXPECT_EQ(header(answer, "Vary"), "Accept-Encoding");
    }
    // A file without a copy is sent as it is.
    EXPECT_EQ(header(get("/zorbolt.js", "gzip"), "Content-Encoding"), "");
}

// Brotli wins wherever it is accepted, even when listed after gzip. "br;q=0, gzip" falls back to
// gzip, and "brotli" is not the coding's name, so it gets the plain file.
TEST_F(WebFilesTest, TheBrotliCopyGoesFirstWhereTheBrowserTakesIt) {
    const struct {
        const char* acceptEncoding;
        const char* coding;
        const char* body;
    } cases[] = {{"gzip, deflate, br", "br", "BR-DATA"}, {"br", "br", "BR-DATA"},   {"*", "br", "BR-DATA"},
                 {"gzip, deflate", "gzip", "GZ-DATA"},   {"br;q=0, gzip", "gzip", "GZ-DATA"},
                 {"", "", "DATA"},                       {"br;q=0", "", "DATA"},     {"brotli", "", "DATA"}};
    for (const auto& c : cases) {
        const HttpAnswer answer = get("/zorbolt.data", c.acceptEncoding);
        EXPECT_EQ(answer.body, c.body) << c.acceptEncoding;
        EXPECT_EQ(header(answer, "Content-Encoding"), c.coding) << c.acceptEncoding;
        EXPECT_EQ(header(answer, "Vary"), "Accept-Encoding");
    }
    // Each body has its own tag: a tag of one never revalidates another.
    const std::string tags[] = {header(get("/zorbolt.data"), "ETag"), header(get("/zorbolt.data", "gzip"), "ETag"),
                                header(get("/zorbolt.data", "br"), "ETag")};
    EXPECT_NE(tags[0], tags[1]);
    EXPECT_NE(tags[1], tags[2]);
    EXPECT_NE(tags[0], tags[2]);
    EXPECT_EQ(get("/zorbolt.data", "br", tags[2]).status, 304);
    // The tag belongs to the brotli body, so a request that would receive the gzip one gets it in
    // full. A 304 here would confirm a body the browser was not about to be sent.
    EXPECT_EQ(get("/zorbolt.data", "gzip", tags[2]).status, 200);
    EXPECT_EQ(get("/zorbolt.data.br").status, 404);
}

TEST_F(WebFilesTest, AKnownCopyIsRevalidatedWithoutItsBody) {
    const HttpAnswer plain = get("/zorbolt.wasm");
    const HttpAnswer packed = get("/zorbolt.wasm", "gzip");
    const std::string etag = header(plain, "ETag");
    ASSERT_FALSE(etag.empty());
    EXPECT_NE(header(packed, "ETag"), etag);  // two bodies, two tags
    // no-cache lets the browser keep the file but makes it ask again before each use, which is
    // where the ETag saves the transfer. The icon may be used for 86400 seconds, one day, without
    // asking.
    EXPECT_EQ(header(plain, "Cache-Control"), "no-cache");
    EXPECT_EQ(header(get("/icons/zorbolt-192.png"), "Cache-Control"), "public, max-age=86400");

    const HttpAnswer again = get("/zorbolt.wasm", "", etag);
    EXPECT_EQ(again.status, 304);
    EXPECT_TRUE(again.body.empty());
    EXPECT_EQ(get("/zorbolt.wasm", "gzip", etag).status, 200);  // the other body's tag
    EXPECT_EQ(get("/zorbolt.wasm", "", "\"0000000000000000\"").status, 200);
}

TEST_F(WebFilesTest, ThePageLearnsTheCredentialAndKeyTexts) {
    // Compared as a whole text, so the order of the fields and the lack of spaces count too. The
    // values are the three strings given to open() in SetUp, unchanged.
    EXPECT_EQ(get("/zorbolt-web.json").body, R"({"credential":"Y3JlZA==","modulus":"bW9k","delement":"ZGVs"})");
    EXPECT_EQ(header(get("/zorbolt-web.json"), "Cache-Control"), "no-cache");
}

// Does not use the fixture, whose SetUp would write an index.html. An empty folder and a missing
// one are both refused.
TEST(WebFilesOpenTest, AFolderWithoutAPageIsRefused) {
    TempDir temp;
    std::string error;
    EXPECT_FALSE(WebFiles::open(temp.path(), {}, error));
    EXPECT_NE(error.find("index.html"), std::string::npos);
    EXPECT_FALSE(WebFiles::open(temp.path() / "missing", {}, error));
}

}  // namespace
}  // namespace servicetest

// The desktop's links, sharing, consent and files directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/platform/SettingsStore.h"
#include "host/desktop/DesktopLinks.h"
#include "host/desktop/DeviceServices.h"

namespace {

using host::DesktopLinks;

// Checks what the desktop does when the game asks to open a page, share a text, read the player's
// consent or find its files directory. DesktopLinks turns a request into a finished URL or text
// and hands it to two callbacks; here these only record it, so no browser or clipboard is touched.
// The settings built here are the shared starting point for those tests. Further down,
// openInBrowser is run against a substitute program on PATH, and the consent and directory
// functions are called directly. Those tests change process-wide state, PATH and the settings
// store, and set it back to a usable value before they end.
host::LinkSettings links() {
    host::LinkSettings l;
    l.socialUrl = "https://social.example/zorbolt";
    l.storeUrl = "https://store.example/details?id={id}";
    // The second entry is left empty on purpose, to stand for a promotion without a link.
    l.promotionUrls = {"https://promo.example/1", "", "https://promo.example/3", "https://promo.example/4"};
    l.shareText = "Climb in {title}! {link}";
    return l;
}

class DesktopLinksTest : public ::testing::Test {
protected:
    // The callbacks reach opened and copied through this, yet both vectors are constructed after
    // desktop. They may therefore run only once the fixture is complete, not from the DesktopLinks
    // constructor.
    DesktopLinks desktop{links(), [this](const std::string& url) { opened.push_back(url); return true; },
                         [this](const std::string& text) { copied.push_back(text); return true; }};
    std::vector<std::string> opened;
    std::vector<std::string> copied;
};

TEST_F(DesktopLinksTest, OpensTheConfiguredPages) {
    desktop.showFB();
    desktop.showAppDownload("com.kelto.other", 1);
    desktop.showAppDownload("a&b=c d/../e", 1);  // store identifiers cannot reshape the link
    desktop.showCrossAd(1, 1);
    desktop.showCrossAd(4, 1);
    // The identifier is percent-encoded before it replaces {id}: & becomes %26, = becomes %3D, the
    // space %20 and / becomes %2F, while letters and dots stay. Promotion numbers count from 1, so
    // 4 opens the last entry.
    EXPECT_EQ(opened, (std::vector<std::string>{"https://social.example/zorbolt",
                                                "https://store.example/details?id=com.kelto.other",
                                                "https://store.example/details?id=a%26b%3Dc%20d%2F..%2Fe",
                                                "https://promo.example/1", "https://promo.example/4"}));
}

// Where games have desktop pages, those open instead of the phone's store; sharing keeps the
// store link, which the friends' phones open.
TEST(DesktopPagesTest, ADesktopPageIsOpenedInsteadOfTheStorePage) {
    host::LinkSettings settings = links();
    settings.desktopStoreUrl = "https://desktop.example/games/{id}";
    // The lambdas below hold references to these vectors, so they are declared before desktop and
    // outlive it.
    std::vector<std::string> opened, copied;
    DesktopLinks desktop{settings, [&](const std::string& url) { opened.push_back(url); return true; },
                         [&](const std::string& text) { copied.push_back(text); return true; }};
    desktop.showAppDownload("a&b=c d", 1);
    desktop.showAppSharing("Zorbolt", "com.kelto.zorbo", 1);
    EXPECT_EQ(opened, std::vector<std::string>{"https://desktop.example/games/a%26b%3Dc%20d"});
    EXPECT_EQ(copied, std::vector<std::string>{"Climb in Zorbolt! https://store.example/details?id=com.kelto.zorbo"});
}

TEST_F(DesktopLinksTest, OpensNothingWithoutALink) {
    desktop.showCrossAd(2, 1);  // not configured
    // Valid numbers are 1 to 4. Both 0 and 5 fall just outside, and must be turned away before
    // they are used as an index.
    desktop.showCrossAd(0, 1);
    desktop.showCrossAd(5, 1);
    // Default settings hold no links, so the callback must not be called at all, not even with an
    // empty string.
    DesktopLinks bare({}, [this](const std::string& url) { opened.push_back(url); return true; });
    bare.showFB();
    bare.showAppDownload("com.kelto.other", 1);
    EXPECT_TRUE(opened.empty());
}

TEST_F(DesktopLinksTest, SharingPutsTheTextWithTheStoreLinkOnTheClipboard) {
    desktop.showAppSharing("Zorbolt", "com.kelto.zorbo", 1);
    EXPECT_EQ(copied, (std::vector<std::string>{"Climb in Zorbolt! https://store.example/details?id=com.kelto.zorbo"}));
    EXPECT_TRUE(opened.empty());
}

TEST(OpenInBrowserTest, RefusesAnythingButWebLinksBeforeStartingAProgram) {
    std::vector<pid_t> children;
    // The cases cover other schemes, a word that a program would take for an option, a space
    // inside the link, a single slash after the scheme, and no text.
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "-h", "https://a.example/x y", "http:/x", ""}) {
        EXPECT_FALSE(host::openInBrowser(url, children)) << url;
    }
    // A started program would have left its process id here, so an empty list shows the refusal
    // came first.
    EXPECT_TRUE(children.empty());
}

// A stand-in xdg-open on PATH records its arguments: the link must arrive as one argument,
// untouched by any shell.
TEST(OpenInBrowserTest, HandsTheLinkToXdgOpenAsOneArgument) {
    const auto bin = std::filesystem::temp_directory_path() / ("zorbolt-xdg-" + std::to_string(::getpid()));
    std::filesystem::create_directories(bin);
    const auto record = bin / "args";
    // The script writes its argument count and then its first argument. The stream must be closed
    // before the script is started, because Linux will not execute a file still open for writing;
    // the temporary closes at the end of this statement.
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" << record.string() << "'\n";
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    // PATH is copied into a string because the pointer from getenv may not survive the setenv that
    // follows.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);

    const std::string url = "https://a.example/?q=$(touch${IFS}x);b=`id`&c='d'|e";
    std::vector<pid_t> children;
    // The result is kept and asserted only after PATH is restored, since a failing ASSERT leaves
    // the test at once and later tests would inherit the changed PATH.
    const bool opened = host::openInBrowser(url, children);
    ::setenv("PATH", oldPath.c_str(), 1);
    ASSERT_TRUE(opened);
    ASSERT_EQ(children.size(), 1u);
    int status = 0;
    // openInBrowser returns without waiting and leaves the process id to the caller. Waiting here
    // reaps the child and ensures the record is complete before it is read.
    EXPECT_EQ(::waitpid(children.front(), &status, 0), children.front());

    std::ifstream in(record);
    const std::string args((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The leading 1 is the argument count; a shell in between would have expanded or split the
    // link at $, backquotes, ; or |.
    EXPECT_EQ(args, "1\n" + url + "\n");
    std::filesystem::remove_all(bin);
}

TEST(ClipboardTest, WithoutAWindowThereIsNoClipboard) { EXPECT_FALSE(host::copyToClipboard("text")); }

TEST(DeviceServicesTest, ConsentComesFromTheStoreWithTheConfiguredDefault) {
    auto& store = engine::SettingsStore::instance();
    // Nothing has been stored yet, so the given default is returned; once a value is stored, it
    // wins over the same default.
    EXPECT_EQ(host::queryConsent("1"), "1");
    store.setString(host::kConsentKey, "0");
    EXPECT_EQ(host::queryConsent("1"), "0");
    // The store is one instance for the whole process, so the refusal is not left behind for later
    // tests.
    store.setString(host::kConsentKey, "1");
}

TEST(DeviceServicesTest, FilesDirectoryIsMadeUnderTheDataDirectory) {
    const auto dataDir = std::filesystem::temp_directory_path() / ("zorbolt-files-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dataDir);
    // The returned path ends in a slash, so a caller can append a file name directly.
    EXPECT_EQ(host::filesDirectory(dataDir), (dataDir / "files").string() + "/");
    EXPECT_TRUE(std::filesystem::is_directory(dataDir / "files"));
    EXPECT_EQ(host::filesDirectory(dataDir), (dataDir / "files").string() + "/");  // again: already there

    std::filesystem::remove_all(dataDir);
    std::filesystem::create_directories(dataDir);
    // A plain file named files blocks the directory, and the failure is reported as an empty
    // string.
    std::ofstream(dataDir / "files") << "a file in the way";
    EXPECT_EQ(host::filesDirectory(dataDir), "");
    std::filesystem::remove_all(dataDir);
}

}  // namespace

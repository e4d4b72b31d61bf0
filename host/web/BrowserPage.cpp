/*
 * Carries the host's calls over to the page's JavaScript object and brings its answers back as C++
 * values. Texts cross as C strings, yes-or-no answers come back as 1 or 0, and the query words
 * arrive as one allocated text that is split and freed on this side.
 */
#include "host/web/BrowserPage.h"

#include <emscripten.h>

#include <cstdlib>
#include <memory>
#include <sstream>

#include "host/desktop/DesktopLinks.h"

// Each function reaches the page's object (page/zorbolt-page.js), which the page makes before
// the game's module starts.
EM_JS(void, zorbolt_page_open, (const char* url), { ZorboltPage.open(UTF8ToString(url)); });
EM_JS(int, zorbolt_page_copy, (const char* text), { return ZorboltPage.copy(UTF8ToString(text)) ? 1 : 0; });
EM_JS(void, zorbolt_page_save, (), { ZorboltPage.saveData(); });
EM_JS(void, zorbolt_page_keyboard, (int shown), { ZorboltPage.keyboard(shown !== 0); });
EM_JS(int, zorbolt_page_canvas_width, (), { return ZorboltPage.canvasSize()[0]; });
EM_JS(int, zorbolt_page_canvas_height, (), { return ZorboltPage.canvasSize()[1]; });
EM_JS(char*, zorbolt_page_query, (), { return allocateUTF8(ZorboltPage.queryWords().join("\n")); });
EM_JS(void, zorbolt_page_message, (const char* text), { ZorboltPage.message(UTF8ToString(text)); });

namespace host::page {

bool openInNewTab(const std::string& url) {
    // A refused link never reaches the page. True means only that the page was asked, since its
    // open call gives nothing back.
    if (!isWebUrl(url)) return false;
    zorbolt_page_open(url.c_str());
    return true;
}

bool copyToClipboard(const std::string& text) { return zorbolt_page_copy(text.c_str()) != 0; }

void saveDataFolder() { zorbolt_page_save(); }

void showKeyboard(bool shown) { zorbolt_page_keyboard(shown ? 1 : 0); }

void canvasSize(int& width, int& height) {
    width = zorbolt_page_canvas_width();
    height = zorbolt_page_canvas_height();
}

std::vector<std::string> queryOptions() {
    // allocateUTF8 takes this text from malloc, so it has to go back through std::free.
    const std::unique_ptr<char, decltype(&std::free)> text(zorbolt_page_query(), &std::free);
    std::vector<std::string> words;
    std::istringstream lines(text ? text.get() : "");
    // The page puts one word on a line, so "--seed" and "7" arrive as two lines; a page without
    // options gives an empty list.
    for (std::string word; std::getline(lines, word);)
        if (!word.empty()) words.push_back(word);
    return words;
}

void showMessage(const std::string& text) { zorbolt_page_message(text.c_str()); }

}  // namespace host::page

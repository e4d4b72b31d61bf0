// What the browser's page does for the game's host, through small JavaScript functions
// (page/zorbolt-page.js holds the rest of the page's side): links in a new tab, the
// clipboard, the persistent data folder's copy in IndexedDB, the phone keyboard for an edit
// box, the canvas's size on the page, and the page's message when the game cannot go on.
// Depends on emscripten.
#pragma once

#include <string>
#include <vector>

namespace host::page {

// Opens an http or https link in a new tab (nothing else is ever opened); false when refused.
bool openInNewTab(const std::string& url);
// Puts text on the browser's clipboard; false when the page cannot.
bool copyToClipboard(const std::string& text);
// Copies the data folder (/data) to IndexedDB, after whatever copy is under way.
void saveDataFolder();
// Shows the phone's keyboard while an edit box has the focus and the player uses touch.
void showKeyboard(bool shown);
// The canvas's size on the page in CSS pixels, as the page lays it out (5:8, with bars).
void canvasSize(int& width, int& height);
// The page's query as command-line words: ?autoplay=1&seed=7 -> --autoplay --seed 7.
std::vector<std::string> queryOptions();
// Replaces the game with a message (the game ended, or could not start).
void showMessage(const std::string& text);

}  // namespace host::page

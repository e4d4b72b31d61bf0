// The four buttons the main menu and the options dialog both carry: the leaderboard, help,
// the social page and sharing the game. Each does nothing while a dialog is open over the
// screen the button sits on. Depends on GraphicsBase, javaInvoke, LeaderboardScene and help.
#pragma once

class GraphicsBase;

namespace sharedButtons {

// Hides the banner and pushes the leaderboard on its first tab.
void award(const GraphicsBase& screen);
// Hides the banner and pushes the help screen.
void help(const GraphicsBase& screen);
void facebook(const GraphicsBase& screen);
void share(const GraphicsBase& screen);

}  // namespace sharedButtons

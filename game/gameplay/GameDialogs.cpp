// TEMPORARY stand-in for ExitLayer; see the header.
#include "game/gameplay/GameDialogs.h"

#include "game/gameplay/HelloWorld.h"

namespace {
// Builds a one-button dialog for HelloWorld: "again.png" clears score and lives and restarts
// through homeCallback, "play.png" ends the pause, and both then close the dialog, which clears
// bDialogShown on its parentScreen.
class TemporaryDialog : public GraphicsBase {
public:
    static TemporaryDialog* make(HelloWorld* game, bool gameOver) {
        auto* dialog = engine::createInitialised<TemporaryDialog>();
        dialog->initBase(1028, 612);
        dialog->addGraphics(0, 0, "pop-bg.png", nullptr);
        if (gameOver) {
            dialog->addButton(50, 400, "again.png", nullptr, nullptr, [dialog, game](engine::Ref*) {
                // Cleared first, because homeCallback draws both numbers; a score of 0 also stays
                // 0 when it takes its 1000 off.
                game->nScore = 0;
                game->nLives = 0;
                game->homeCallback(0);
                dialog->close();
            }, nullptr);
        } else {
            dialog->addButton(150, 300, "play.png", nullptr, nullptr, [dialog, game](engine::Ref*) {
                game->bPaused = false;
                dialog->close();
            }, nullptr);
        }
        return dialog;
    }
    void close() {
        // Copied before the removal, which may free this dialog and its members with it.
        GraphicsBase* parent = parentScreen;
        removeFromParent(true);
        if (parent) parent->bDialogShown = false;
    }

protected:
    template <class T, class... Args>
    friend T* engine::createInitialised(Args&&... args);
    TemporaryDialog() = default;
};
}  // namespace

namespace gamedialogs {
GraphicsBase* pauseScreen(HelloWorld* game) { return TemporaryDialog::make(game, false); }
GraphicsBase* gameOverScreen(HelloWorld* game) { return TemporaryDialog::make(game, true); }
}  // namespace gamedialogs

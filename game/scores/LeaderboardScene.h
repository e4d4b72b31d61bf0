// The online leaderboard's screen class and its score-service client: the device key, the
// requests and the reply dispatcher. Silent (the splash screen's client, UIType 3) it changes
// no screen; visible (UIType 0) it is the scene pushed by the menu and the game-over screen,
// which for now shows its background and a close button.
// Depends on GraphicsBase, the bridge (javaInvoke, JSONX, base64, the reply envelope and
// reader, the event names) and the player record.
#pragma once

#include <functional>
#include <string>

#include "game/screenkit/GraphicsBase.h"

namespace engine {
class Label;
class List;
class MenuItemImage;
class NineSlice;
class Scene;
}  // namespace engine

class LeaderboardScene : public GraphicsBase {
public:
    // Which screen init builds: 0 the leaderboard, 3 none (the silent client).
    static int UIType;
    // The folder of every leaderboard picture.
    static const std::string pref;

    static engine::Scene* scene();
    static LeaderboardScene* create();

    bool init() override;
    // Stops observing every event.
    ~LeaderboardScene() override;

    // Asks for a device key, silently, when the player record holds none.
    void getUniqueKey();
    void getDevKey(const std::string& game);
    // data travels Base64-encoded.
    void backupdata(const std::string& game, const std::string& did, const std::string& name,
                    const std::string& city, const std::string& cont, float score, const std::string& data);
    // The observer of "httpresponse": payload is the reply envelope.
    void requestResponse(engine::Ref* payload);
    void closeCallback(engine::Ref* sender);

    // Builders shared by the leaderboard's screens, in the top-left convention.
    engine::NineSlice* addScaleGraphics(float x, float y, float w, float h, const std::string& file,
                                        engine::Node* layer);
    engine::MenuItemImage* addLabelButton(float x, float y, std::function<void(engine::Ref*)> callback,
                                          const char* text, int tag, engine::List* array);

    bool bSilent = false;
    int nPendingAction = -1;
    float fontSize = 0;
    engine::Label* statusLabel = nullptr;
    engine::Label* listStatusLabel = nullptr;
    engine::MenuItemImage* postButton = nullptr;
    engine::MenuItemImage* backupButton = nullptr;

protected:
    template <class T, class... Args>
    friend T* engine::createInitialised(Args&&... args);
    LeaderboardScene() = default;

private:
    void showStatus(engine::Label* label, const char* text, bool success);
    // Both observations the silent client holds end once its device-key reply is in.
    void stopSilentObservation();
};

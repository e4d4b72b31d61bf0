// The online leaderboard: a tabbed scene (submit screen, Today, Week, Ahead Players, AllTime
// lists) pushed by the menu and the game-over screen, and the score-service client behind it:
// the device key, the list, backup, activate and restore requests and the reply dispatcher.
// Silent (the splash screen's client, UIType 3) it builds nothing and changes no screen.
// Depends on GraphicsBase, the engine's edit box and table view, the bridge (javaInvoke,
// JSONX, base64, the reply envelope and reader, pending replies, the event names), the player
// record, LoginDialog.
#pragma once

#include <functional>
#include <string>

#include "engine/base/Ref.h"
#include "engine/widgets/EditBox.h"
#include "engine/widgets/TableView.h"
#include "game/bridge/PendingReplies.h"
#include "game/screenkit/GraphicsBase.h"
#include "protocol/AccountLimits.h"
#include "protocol/Endpoints.h"

namespace engine {
class Dictionary;
class Label;
class List;
class MenuItemImage;
class NineSlice;
class Scene;
}  // namespace engine

class JSONX;
class LoginDialog;
class ReplyReader;

class LeaderboardScene : public GraphicsBase,
                         public engine::EditBoxDelegate,
                         public engine::TableViewDataSource,
                         public engine::TableViewDelegate {
public:
    // Which screen set init builds: 0 the leaderboard tabs, 3 none (the silent client).
    static int UIType;
    // The folder of every leaderboard picture.
    static const std::string pref;

    // Screen indices: the submit screen, then the four lists in tab order.
    static constexpr int kSubmitScreen = 0;
    static constexpr int kTodayScreen = 1;
    static constexpr int kWeekScreen = 2;
    static constexpr int kAheadScreen = 3;
    // The status lines wrap this much narrower than the screen, inside the panel.
    static constexpr int kStatusInset = 100;
    static constexpr int kAllTimeScreen = 4;

    // The longest texts the submit screen's boxes take; a profile reply holds no longer ones.
    static constexpr int kNameLength = protocol::limits::kDisplayNameBox;
    static constexpr int kCityLength = protocol::limits::kCityBox;
    static constexpr int kCountryLength = protocol::limits::kCountryBox;
    // The longest rank a list reply may show.
    static constexpr int kMaxRankLength = 16;

    static engine::Scene* scene();
    static LeaderboardScene* create();

    ~LeaderboardScene() override;
    bool init() override;
    // The backup document {"score", "gamecount", "sound"} of the player record.
    std::string getBackupData() override;
    // Applies a decoded backup document to the player record; false (the record untouched)
    // unless the text is a JSON object whose "score" and "gamecount" are numbers, not negative,
    // that a float and an int hold.
    bool restoreData(std::string text) override;

    // ---- score-service client
    // Asks for a device key, silently, when the player record holds none.
    void getUniqueKey();
    void getDevKey(const std::string& game);
    void getTopScorer(const std::string& game, int count, int asc, const std::string& report,
                      const std::string& did, int cat);
    // data travels Base64-encoded.
    void backupdata(const std::string& game, const std::string& did, const std::string& name,
                    const std::string& city, const std::string& cont, float score, const std::string& data);
    void activateBackup(const std::string& game, const std::string& did, const std::string& pid);
    void restoreScore(const std::string& game, const std::string& pid);
    // The observer of "httpresponse": payload is the reply envelope.
    void requestResponse(engine::Ref* payload);

    // ---- frame, tabs and lists
    void getBackGroundLayer(bool flag, const std::string& text);
    void showScreen(int index);
    engine::List* getListLayer(int index);
    void submitScoreCallback(engine::Ref* sender);
    void todayCallback(engine::Ref* sender);
    void weekCallback(engine::Ref* sender);
    void aheadPlayersCallback(engine::Ref* sender);
    void allCallback(engine::Ref* sender);
    void closeCallback(engine::Ref* sender);
    // Keys: the back key closes the topmost account dialog, or leaves the leaderboard when
    // none is open; Enter presses that dialog's submit button.
    void onKeyReleased(int keyCode, engine::Event* event) override;
    // The observer of "enabledisbalelead": "1" shows the submit screen's nodes, else hides them.
    void enabledisbalelead(engine::Ref* payload);

    // ---- submit screen, backup and restore
    engine::List* getSubmitLayer();
    void submitCallback(engine::Ref* sender);
    void loginCallback(engine::Ref* sender);
    void syncCallback(engine::Ref* sender);
    void backupCallback(engine::Ref* sender);
    void restoreCallback(engine::Ref* sender);
    // The observer of "userloggedin": the caption follows, then the pending action runs.
    void userloggedin(engine::Ref* payload);

    // ---- edit-box delegate
    void editBoxEditingDidBegin(engine::EditBox* editBox) override;
    void editBoxEditingDidEnd(engine::EditBox* editBox) override;
    void editBoxTextChanged(engine::EditBox* editBox, const std::string& text) override;
    void editBoxReturn(engine::EditBox* editBox) override;

    // ---- table-view data source and delegate (every list reads scoreList)
    void scrollViewDidScroll(engine::ScrollView* view) override;
    void scrollViewDidZoom(engine::ScrollView* view) override;
    void tableCellTouched(engine::TableView* table, engine::TableViewCell* cell) override;
    engine::Size tableCellSizeForIndex(engine::TableView* table, int idx) override;
    engine::TableViewCell* tableCellAtIndex(engine::TableView* table, int idx) override;
    int numberOfCellsInTableView(engine::TableView* table) override;

    // ---- builders shared by the leaderboard's screens, in the top-left convention
    engine::NineSlice* addScaleGraphics(float x, float y, float w, float h, const std::string& file,
                                        engine::Node* layer);
    engine::Label* addLabel1(float x, float y, const char* text, const char* font, float size, engine::Node* layer);
    engine::MenuItemImage* addLabelButton(float x, float y, std::function<void(engine::Ref*)> callback,
                                          const char* text, int tag, engine::List* array);
    engine::MenuItemImage* addLabelButton1(float x, float y, float w, float h,
                                           std::function<void(engine::Ref*)> callback, const char* text, int tag,
                                           engine::List* array);
    // x, y in scene coordinates, as they are.
    engine::EditBox* addEditControl(float x, float y, const char* placeholder, float size, int limit);

    // ---- client state
    bool bSilent = false;
    int nPendingAction = -1;
    engine::RefPtr<engine::List> scoreList;
    engine::Label* statusLabel = nullptr;
    engine::Label* listStatusLabel = nullptr;
    engine::Label* myRankLabel = nullptr;
    engine::TableView* listTable = nullptr;
    engine::EditBox* nameEdit = nullptr;
    engine::EditBox* cityEdit = nullptr;
    engine::EditBox* countryEdit = nullptr;
    engine::MenuItemImage* postButton = nullptr;
    engine::MenuItemImage* backupButton = nullptr;

    // ---- screen state
    std::string scoreText;
    float fontSize = 0;
    engine::RefPtr<engine::Dictionary> screenNodes;
    int nCurrentScreen = -1;
    engine::MenuItemImage* submitTab = nullptr;
    engine::MenuItemImage* todayTab = nullptr;
    engine::MenuItemImage* weekTab = nullptr;
    engine::MenuItemImage* aheadTab = nullptr;
    engine::MenuItemImage* allTimeTab = nullptr;
    engine::MenuItemImage* activeTab = nullptr;
    engine::MenuItemImage* loginButton = nullptr;
    engine::Label* loginLabel = nullptr;
    engine::Label* myScoreLabel = nullptr;
    // The dialog last opened over the scene; it removes itself, so this is never read.
    LoginDialog* loginDialog = nullptr;

protected:
    template <class T, class... Args>
    friend T* engine::createInitialised(Args&&... args);
    LeaderboardScene() = default;

private:
    // What the submit screen's buttons start; also the actions that follow a login.
    void sendBackup();
    void requestRestore();
    void syncProfile();
    // Hides the submit screen and opens the login dialog; action runs after the next login.
    void openLoginDialog(int action);
    // The screen's node array, or null before it is built.
    engine::List* screenArray(int index) const;
    engine::MenuItemImage* tabOf(int index) const;
    // The account dialog drawn over all others, or null when none is open.
    LoginDialog* topDialog() const;
    void showStatus(engine::Label* label, const char* text, bool success);
    // The label a list reply's messages go to: the list line when a list screen exists.
    engine::Label* messageLabel() const;
    // Both observations the silent client holds end once its device-key reply is in.
    void stopSilentObservation();
    // What a reply to each request does (requestResponse's table by command tag).
    void devkeyReply(const ReplyReader& reply, bool success);
    void backupReply(const ReplyReader& reply, bool success);
    void activateReply(const ReplyReader& reply, bool success);
    void restoreReply(const ReplyReader& reply, bool success);
    void topscoresReply(const ReplyReader& reply, bool success);
    void profileReply(const ReplyReader& reply, bool success);
    // The caption of the latest addLabelButton; the submit screen takes it as loginLabel.
    engine::Label* lastCaption = nullptr;
    // Counts the request, then hands it to the Java part.
    void send(const protocol::Endpoint& endpoint, const JSONX& body);
    // The requests this client sent whose replies have not come yet.
    PendingReplies pendingReplies;
    // The rows the latest list request asked for: a reply adds no more than these.
    int nListRowsAsked = 0;
    // The list screen the latest list request fills (Ahead Players says so when it is empty).
    int nListScreenAsked = 0;
};

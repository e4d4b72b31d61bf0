// The leaderboard scene's client side: device key, requests, and the reply dispatcher.
#include "game/scores/LeaderboardScene.h"

#include "engine/app/Director.h"
#include "engine/base/Values.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/NineSlice.h"
#include "engine/platform/Log.h"
#include "engine/platform/NotificationHub.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Menu.h"
#include "game/bridge/Endpoints.h"
#include "game/bridge/EventNames.h"
#include "game/bridge/HttpEnvelope.h"
#include "game/bridge/JSONX.h"
#include "game/bridge/ReplyReader.h"
#include "game/bridge/base64.h"
#include "game/bridge/javaInvoke.h"
#include "game/shell/DebugLog.h"
#include "game/shell/gameData.h"

using namespace engine;

int LeaderboardScene::UIType = 0;
const std::string LeaderboardScene::pref = "leaderboard/";

Scene* LeaderboardScene::scene() {
    Scene* scene = Scene::create();
    if (LeaderboardScene* layer = create()) scene->addChild(layer);
    return scene;
}

LeaderboardScene* LeaderboardScene::create() { return createInitialised<LeaderboardScene>(); }

bool LeaderboardScene::init() {
    if (!initBase()) return false;
    statusLabel = nullptr;
    listStatusLabel = nullptr;
    bSilent = false;
    nPendingAction = -1;
    if (UIType != 0) return true;

    fontSize = static_cast<float>(Director::instance().designSize().width / 480 * 21 * 0.9);
    addScaleGraphics(0, 0, static_cast<float>(nWidth), static_cast<float>(nHeight), pref + "bg21.png", nullptr);
    addLabelButton(static_cast<float>(nWidth / 2 + 195), static_cast<float>(nHeight - 240),
                   [this](Ref* sender) { closeCallback(sender); }, "Close", 0, nullptr);
    return true;
}

// The hub keeps plain pointers to its observers; none may outlive this scene.
LeaderboardScene::~LeaderboardScene() { NotificationHub::instance().removeAllObservers(this); }

void LeaderboardScene::closeCallback(Ref*) {
    if (bDialogShown) return;
    NotificationHub& hub = NotificationHub::instance();
    hub.removeObserver(this, events::httpresponse);
    hub.removeObserver(this, events::enabledisbalelead);
    hub.removeObserver(this, events::userloggedin);
    Director::instance().popScene();
}

void LeaderboardScene::getUniqueKey() {
    if (!gameData::getData()->devid.empty()) return;
    bSilent = true;
    NotificationHub::instance().addObserver(this, events::httpresponse,
                                            [this](Ref* payload) { requestResponse(payload); });
    getDevKey(gameData::gameName);
}

void LeaderboardScene::getDevKey(const std::string& game) {
    JSONX body;
    body.add("game", game);
    javaInvoke::executeHTTPRequest(endpoints::devkey.command, endpoints::devkey.path, body.getJSON());
}

void LeaderboardScene::backupdata(const std::string& game, const std::string& did, const std::string& name,
                                  const std::string& city, const std::string& cont, float score,
                                  const std::string& data) {
    JSONX body;
    body.add("game", game);
    body.add("did", did);
    body.add("name", name);
    body.add("city", city);
    body.add("cont", cont);
    body.add("data", base64::base64_encode(reinterpret_cast<const unsigned char*>(data.data()),
                                           static_cast<unsigned int>(data.size())));
    body.addfloat("scr", score);
    javaInvoke::executeHTTPRequest(endpoints::backup.command, endpoints::backup.path, body.getJSON());
}

void LeaderboardScene::requestResponse(Ref* payload) {
    const auto* text = dynamic_cast<const Text*>(payload);
    logf(LogPriority::Debug, kDebugLogTag, "response: %s", text != nullptr ? text->c_str() : "");
    const HttpEnvelope envelope = HttpEnvelope::read(payload);

    if (envelope.data.empty()) {
        if (!bSilent) showStatus(listStatusLabel != nullptr ? listStatusLabel : statusLabel, "Error! unable to connect", false);
        return;
    }
    const ReplyReader reply(envelope.data);
    const bool success = reply.succeeded();

    if (envelope.command == endpoints::devkey.command) {
        if (!success) {
            if (bSilent) stopSilentObservation();
            else showStatus(listStatusLabel, "Error in registering app", false);
            return;
        }
        gameData* data = gameData::getData();
        data->devid = reply.text("devid");
        logf(LogPriority::Debug, kDebugLogTag, "devkey: %s", data->devid.c_str());
        data->save();
        if (bSilent) {
            stopSilentObservation();
            backupdata(gameData::gameName, data->devid, data->name, data->city, data->country, data->nBestScore, "");
        } else {
            if (postButton != nullptr) postButton->setEnabled(true);
            if (backupButton != nullptr) backupButton->setEnabled(true);
        }
    }
}

void LeaderboardScene::stopSilentObservation() {
    NotificationHub::instance().removeObserver(this, events::httpresponse);
    NotificationHub::instance().removeObserver(this, events::enabledisbalelead);
}

void LeaderboardScene::showStatus(Label* label, const char* text, bool success) {
    if (label == nullptr) return;
    label->setColor(success ? kGreen : kRed);
    label->setString(text);
}

NineSlice* LeaderboardScene::addScaleGraphics(float x, float y, float w, float h, const std::string& file,
                                              Node* layer) {
    NineSlice* picture = NineSlice::create(file);
    picture->setPreferredSize(Size(w, h));
    picture->setPosition(cornerPosition(x, y, Size(w, h)));
    addWithOrder(picture, layer);
    return picture;
}

MenuItemImage* LeaderboardScene::addLabelButton(float x, float y, std::function<void(Ref*)> callback,
                                                const char* text, int, List* array) {
    const std::string normal = pref + "button1.png";
    const std::string pressed = pref + "buttonfocus1.png";
    const std::string disabled = pref + "buttondisabled1.png";
    MenuItemImage* button =
        addButton(x, y, normal.c_str(), pressed.c_str(), disabled.c_str(), std::move(callback), nullptr);
    Label* caption = Label::create(text, fontName, fontSize, Size(160, 85), TextHAlign::Center, TextVAlign::Center);
    caption->setColor(kBlack);
    caption->setPosition(centrePosition(x + 80, y + 42));
    addWithOrder(caption, nullptr);
    if (array != nullptr) array->add(caption);
    return button;
}

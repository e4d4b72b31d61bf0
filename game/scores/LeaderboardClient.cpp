// The leaderboard's score-service client: the device key, the requests and the reply
// dispatcher that turns each reply into the record, the labels and the lists.

#include <cmath>
#include <optional>

#include "engine/base/Values.h"
#include "engine/nodes/Label.h"
#include "engine/platform/Log.h"
#include "engine/platform/NotificationHub.h"
#include "engine/widgets/Menu.h"
#include "protocol/Endpoints.h"
#include "game/bridge/EventNames.h"
#include "game/bridge/HttpEnvelope.h"
#include "game/bridge/JSONX.h"
#include "game/bridge/ReplyReader.h"
#include "game/bridge/base64.h"
#include "game/bridge/javaInvoke.h"
#include "game/scores/LeaderboardScene.h"
#include "game/scores/score.h"
#include "game/shell/DebugLog.h"
#include "game/shell/gameData.h"

using namespace engine;


void LeaderboardScene::send(const protocol::Endpoint& endpoint, const JSONX& body) {
    pendingReplies.expect(endpoint.command);
    javaInvoke::executeHTTPRequest(endpoint.command, endpoint.path, body.getJSON());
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
    send(protocol::endpoints::devkey, body);
}

void LeaderboardScene::getTopScorer(const std::string& game, int count, int asc, const std::string& report,
                                    const std::string& did, int cat) {
    JSONX body;
    body.add("game", game);
    body.add("report", report);
    body.add("did", did);
    body.addInt("count", count);
    body.addInt("asc", asc);
    body.addInt("cat", cat);
    nListRowsAsked = count;
    send(protocol::endpoints::topscores, body);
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
    send(protocol::endpoints::backup, body);
}

void LeaderboardScene::activateBackup(const std::string& game, const std::string& did, const std::string& pid) {
    JSONX body;
    body.add("game", game);
    body.add("did", did);
    body.add("pid", pid);
    send(protocol::endpoints::activate, body);
}

void LeaderboardScene::restoreScore(const std::string& game, const std::string& pid) {
    JSONX body;
    body.add("game", game);
    body.add("pid", pid);
    send(protocol::endpoints::restore, body);
}

void LeaderboardScene::requestResponse(Ref* payload) {
    const auto* text = dynamic_cast<const Text*>(payload);
    logf(LogPriority::Debug, kDebugLogTag, "response: %s", text != nullptr ? text->c_str() : "");
    const HttpEnvelope envelope = HttpEnvelope::read(payload);
    // Another client's reply, or a second one to a request answered already, is not ours.
    if (!pendingReplies.take(envelope.command)) return;

    if (envelope.data.empty()) {
        if (!bSilent) showStatus(messageLabel(), "Error! unable to connect", false);
        return;
    }
    const ReplyReader reply(envelope.data);
    // What each reply does; only the device key's is for the silent client as well, every other
    // reply is for the visible scene only.
    using Reader = void (LeaderboardScene::*)(const ReplyReader&, bool);
    struct Route {
        const char* command;
        Reader read;
        bool whileSilent;
    };
    static constexpr Route kRoutes[] = {
        {protocol::endpoints::devkey.command, &LeaderboardScene::devkeyReply, true},
        {protocol::endpoints::backup.command, &LeaderboardScene::backupReply, false},
        {protocol::endpoints::activate.command, &LeaderboardScene::activateReply, false},
        {protocol::endpoints::restore.command, &LeaderboardScene::restoreReply, false},
        {protocol::endpoints::topscores.command, &LeaderboardScene::topscoresReply, false},
        {protocol::endpoints::profile.command, &LeaderboardScene::profileReply, false},
    };
    for (const Route& route : kRoutes) {
        if (envelope.command != route.command) continue;
        if (bSilent && !route.whileSilent) return;
        return (this->*route.read)(reply, reply.succeeded());
    }
}

void LeaderboardScene::devkeyReply(const ReplyReader& reply, bool success) {
    // The key goes with every later request and into every save: an unusable one is a failure.
    const std::optional<std::string> key = reply.fittingText("devid", kMaxKeyLength);
    if (!success || !key || key->empty()) {
        if (bSilent) {
            stopSilentObservation();
            return;
        }
        // On the submit screen too, where Post Score and Backup Score stay grey: the player
        // learns why, with the reason the reply gives (no connection, a refused credential).
        showStatus(messageLabel(), reply.failureMessage("Error in registering app").c_str(), false);
        return;
    }
    gameData* data = gameData::getData();
    data->devid = *key;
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

void LeaderboardScene::backupReply(const ReplyReader& reply, bool success) {
    showStatus(statusLabel, success ? "Score updated Successfully!" : reply.failureMessage("Error!").c_str(), success);
    if (success) {
        const gameData* data = gameData::getData();
        activateBackup(gameData::gameName, data->devid, data->pid);
    }
}

void LeaderboardScene::activateReply(const ReplyReader& reply, bool success) {
    showStatus(statusLabel, success ? "Score backedup Successfully!" : reply.failureMessage("Error!").c_str(), success);
}

void LeaderboardScene::restoreReply(const ReplyReader& reply, bool success) {
    // A backup that is no usable document is not applied, and the player is told so.
    const bool applied = success && restoreData(base64::base64_decode(reply.text("backup")));
    showStatus(statusLabel, applied ? "Score restored Successfully!" : reply.failureMessage("Error!").c_str(), applied);
}

void LeaderboardScene::topscoresReply(const ReplyReader& reply, bool success) {
    if (!success) {
        showStatus(listStatusLabel, reply.failureMessage("Error! while retrieving list").c_str(), false);
        return;
    }
    // A list reply with no list screen built has nowhere to go.
    if (listTable == nullptr || !scoreList) return;
    // A rank is a short number; anything else leaves the rank line as it is.
    const std::string rank = reply.fittingText("rank", kMaxRankLength).value_or("");
    // However long the list sent, it adds no more rows than were asked for, and only rows
    // whose score is a number and whose texts the submit screen could have posted.
    int added = 0;
    for (const ReplyObject& element : reply.list("list")) {
        if (added == nListRowsAsked) break;
        score* row = score::create(element);
        if (!std::isfinite(row->fScore) || !fitsText(row->name, kNameLength) || !fitsText(row->city, kCityLength) ||
            !fitsText(row->country, kCountryLength) || !fitsText(row->pid, kMaxKeyLength))
            continue;
        scoreList->add(row);
        ++added;
    }
    listTable->reloadData();
    if (!rank.empty() && myRankLabel != nullptr) myRankLabel->setString("MY RANK: " + rank);
    // An empty panel would look like a list still loading.
    const char* empty = nListScreenAsked == kAheadScreen ? "Nobody is ahead of you:\nyou are first!" : "No scores yet";
    setStatusColour(listStatusLabel, kBlack);
    if (listStatusLabel != nullptr) listStatusLabel->setString(added == 0 ? empty : "");
}

void LeaderboardScene::profileReply(const ReplyReader& reply, bool success) {
    if (!success) {
        showStatus(statusLabel, reply.failureMessage("Error! while retrieving profile").c_str(), false);
        return;
    }
    const std::optional<std::string> name = reply.fittingText("name", kNameLength);
    const std::optional<std::string> city = reply.fittingText("city", kCityLength);
    const std::optional<std::string> country = reply.fittingText("cont", kCountryLength);
    if (!name || !city || !country) {
        showStatus(statusLabel, "Error! while retrieving profile", false);
        return;
    }
    gameData* data = gameData::getData();
    data->city = *city;
    data->country = *country;
    data->name = *name;
    data->save();
    if (nameEdit != nullptr) nameEdit->setText(data->name);
    if (cityEdit != nullptr) cityEdit->setText(data->city);
    if (countryEdit != nullptr) countryEdit->setText(data->country);
    showStatus(statusLabel, "Successfully fetched profile data!", true);
}

void LeaderboardScene::stopSilentObservation() {
    NotificationHub::instance().removeObserver(this, events::httpresponse);
    NotificationHub::instance().removeObserver(this, events::enabledisbalelead);
}

Label* LeaderboardScene::messageLabel() const { return listStatusLabel != nullptr ? listStatusLabel : statusLabel; }

void LeaderboardScene::showStatus(Label* label, const char* text, bool success) {
    if (label == nullptr) return;
    setStatusColour(label, success ? kGreen : kRed);
    label->setString(text);
}

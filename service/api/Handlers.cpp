// Dispatch, the reply conventions and the score requests.
#include "service/api/Handlers.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <cmath>

#include "protocol/AccountCipher.h"
#include "protocol/AccountLimits.h"
#include "protocol/Endpoints.h"
#include "protocol/Replies.h"
#include "service/api/ReplyWriter.h"
#include "service/api/RequestBody.h"
#include "service/secrets/Secrets.h"
#include "service/store/BoardPeriods.h"

namespace service {
namespace {

namespace endpoints = protocol::endpoints;

using protocol::limits::kIdBytes;
using protocol::limits::kMaxId;
using protocol::limits::kMaxProfileText;
constexpr std::size_t kMaxGame = 32;
constexpr std::size_t kMaxBackup = 48 * 1024;  // within the 64 KiB body
constexpr double kMaxScore = 1e12;
constexpr double kMinScore = 1e-300;
// What the boards show for a player who gave no name.
constexpr const char* kNoName = "Player";
// The largest "count" topscores accepts; a larger one is refused, not cut down to this.
constexpr int kMaxCount = 100;

// Scores travel as texts; whole ones without a fraction.
std::string scoreText(double score) {
    // Neither conversion's error code is looked at, because 64 characters hold both: a long long
    // takes at most 20 and the shortest form of a double at most 24.
    char text[64];
    // Without this branch the shortest form would turn 100000 into "1e+05"; through long long it
    // stays "100000". Below 1e15 a double holds whole numbers exactly, so the cast loses nothing.
    if (score == std::floor(score) && std::fabs(score) < 1e15) {
        const auto end = std::to_chars(text, text + sizeof text, static_cast<long long>(score)).ptr;
        return std::string(text, end);
    }
    // The shortest text that reads back as the same double, so 0.1 is written "0.1".
    const auto end = std::to_chars(text, text + sizeof text, score).ptr;
    return std::string(text, end);
}

Reply invalid(const std::string& error) { return Handlers::failure(400, error); }

}  // namespace

// Members are built in the order the header declares them, so the pool's sizes are read from
// settings_ after the argument was moved into it. The dummy hash is made once here, from a random
// password that is kept nowhere.
Handlers::Handlers(Store& store, Mailer& mailer, HandlerSettings settings)
    : store_(store), mailer_(mailer), settings_(std::move(settings)), dummyHash_(secrets::hashPassword(secrets::randomHex(16))),
      hashPool_(std::make_unique<HashPool>(settings_.hashThreads, settings_.hashQueue)) {
    // Calling an empty std::function throws, and now() and storeFailure call these two without a
    // test. refused stays empty when not given and is tested where it is used.
    if (!settings_.clock) settings_.clock = [] { return std::chrono::system_clock::now(); };
    if (!settings_.log) settings_.log = [](const std::string&) {};
}

const char* outcomeName(Outcome outcome) {
    switch (outcome) {
    case Outcome::success: return "success";
    case Outcome::failed: return "failed";
    case Outcome::denied: return "denied";
    case Outcome::limited: return "limited";
    case Outcome::rejected: return "rejected";
    }
    // Reached only by a value that is none of the enumerators.
    return "failed";
}

// Sets the outcome from the status alone: 200 and 500 give failed, 400 and 404 give rejected. A
// handler that means denied or limited overwrites the outcome afterwards, as handle and devkey do.
Reply Handlers::failure(int httpStatus, const std::string& error) {
    // A 200 failure is the request's own answer ("this user id is taken"); 5xx is ours; the
    // other statuses turn away what should not have been sent.
    const Outcome outcome = httpStatus == 200 || httpStatus >= 500 ? Outcome::failed : Outcome::rejected;
    return Reply{httpStatus, protocol::reply::failureBody(error), outcome};
}

// Finds the route, parses the body, asks whether the caller is refused, and only then passes done
// on to the handler. Each early answer returns at once, which keeps done to a single call.
void Handlers::handle(std::string_view command, std::string_view text, const std::string& client, ReplyCallback done) {
    struct Route {
        const protocol::Endpoint& endpoint;
        Member serve;
    };
    static const Route routes[] = {
        {endpoints::devkey, &Handlers::devkey},       {endpoints::backup, &Handlers::backup},
        {endpoints::activate, &Handlers::activate},   {endpoints::restore, &Handlers::restore},
        {endpoints::topscores, &Handlers::topscores}, {endpoints::account, &Handlers::account},
        {endpoints::login, &Handlers::login},         {endpoints::pwdreset, &Handlers::pwdreset},
        {endpoints::profile, &Handlers::profile},     {endpoints::updateprofile, &Handlers::updateprofile},
    };
    // Compares counts only: an endpoint added to the table stops the build until a row is added
    // here.
    static_assert(std::size(routes) == std::size(endpoints::all), "every request of the table has its handler");
    const auto route = std::find_if(std::begin(routes), std::end(routes),
                                    [command](const Route& r) { return command == r.endpoint.command; });
    if (route == std::end(routes)) return done(failure(404, "No such request"));
    std::string error;
    const auto body = RequestBody::parse(text, error);
    if (!body) return done(invalid(error));
    if (settings_.refused) {
        std::string device;
        // Not every request carries "did" (devkey is what hands one out), so a missing or
        // malformed one is no error here: the check goes ahead with "" and the client address.
        if (!body->text("did", device, kMaxId, error)) device.clear();
        if (settings_.refused(client, device)) {
            Reply refused = failure(200, "The service refuses requests from this device");
            refused.outcome = Outcome::denied;
            return done(std::move(refused));
        }
    }
    (this->*route->serve)(*body, client, std::move(done));
}

// Whole seconds since the epoch; the fraction is dropped, so 1000.9 s gives 1000.
UnixTime Handlers::now() const {
    return std::chrono::duration_cast<std::chrono::seconds>(settings_.clock().time_since_epoch()).count();
}

Reply Handlers::storeFailure(const char* what, const std::string& detail) { return storeFailure(settings_.log, what, detail); }

// The store's detail goes to the log alone; the player gets a general text with status 500, which
// failure counts as failed.
Reply Handlers::storeFailure(const std::function<void(const std::string&)>& log, const char* what, const std::string& detail) {
    log(std::string("store failed to ") + what + ": " + detail);
    return failure(500, "The service could not do that just now; please try again");
}

// Takes the sealed text, decrypts it, then checks the plain text as RequestBody checks an open
// one. out may already hold the decrypted bytes when this returns false, so callers must not use
// it then.
bool Handlers::opened(const RequestBody& body, const char* name, std::string& out, std::size_t maxPlainBytes,
                      std::string& error) const {
    // The 4 added to the bound covers Base64's padding and the rounding of the division. For 64
    // plain bytes: 92 * 4 / 3 + 4 = 126, while 92 bytes take 124 characters.
    std::string sealed;
    // A sealed text is Base64 of 28 bytes more than the plain one.
    if (!body.text(name, sealed, (maxPlainBytes + 28) * 4 / 3 + 4, error)) return false;
    if (sealed.empty()) {
        out.clear();
        return true;
    }
    protocol::CipherFault fault = protocol::CipherFault::none;
    out = protocol::AccountCipher::decrypt(sealed, settings_.keyModulus, settings_.keyDelement, &fault);
    if (fault != protocol::CipherFault::none) {
        error = std::string("\"") + name + "\" could not be read: the game and the service use different keys";
        return false;
    }
    // The bound on the sealed text is a little loose: with a limit of 64, a plain text of 65 bytes
    // also seals to 124 characters and gets this far. The control characters could not be seen
    // before decryption either.
    if (out.size() > maxPlainBytes || !isPlainText(out)) {
        error = std::string("\"") + name + "\" is too long or holds a control character";
        return false;
    }
    return true;
}

// The name must match an entry of settings_.games exactly, case included; with an empty list every
// game is refused.
bool Handlers::servedGame(const RequestBody& body, std::string& game, std::string& error) const {
    if (!body.text("game", game, kMaxGame, error)) return false;
    if (std::find(settings_.games.begin(), settings_.games.end(), game) != settings_.games.end()) return true;
    error = "This service does not serve that game";
    return false;
}

// Uses the same two key texts as opened, so what one writes the other's settings can read.
std::string Handlers::seal(const std::string& plain) const {
    return protocol::AccountCipher::encrypt(plain, settings_.keyModulus, settings_.keyDelement);
}

void Handlers::devkey(const RequestBody& body, const std::string& client, ReplyCallback done) {
    std::string game;
    std::string error;
    if (!servedGame(body, game, error)) return done(invalid(error));
    const UnixTime t = now();
    // One allowance for each client address over 3600 seconds. The text before ':' is also the
    // kind reported to limitHit, so changing it changes what is counted there.
    const auto allowed = takeAttempts({Limit{"devkey-addr:" + client, settings_.devicesPerHour, 60 * 60}}, t);
    if (!allowed.ok()) return done(storeFailure("count new devices", allowed.detail));
    // Two different refusals: a store that could not count is a 500, a used-up allowance is an
    // answer to the player with status 200.
    if (!allowed.value) {
        Reply reply = failure(200, "Too many new devices from your address; please try again later");
        reply.outcome = Outcome::limited;
        return done(std::move(reply));
    }
    // Each try draws fresh keys, and only a duplicate key leads to another; any other store error
    // would not be cured by new keys and is answered at once.
    for (int attempt = 0; attempt < 3; ++attempt) {
        NewDevice device{game, secrets::randomHex(kIdBytes), secrets::randomHex(kIdBytes), now()};
        const auto added = store_.addDevice(device);
        if (added.ok()) return done(ReplyWriter().text("devid", device.deviceKey).done());
        if (added.code != StoreCode::duplicateKey) return done(storeFailure("add a device", added.detail));
    }
    return done(storeFailure("add a device", "no unused key after three tries"));
}

void Handlers::backup(const RequestBody& body, const std::string& /*client*/, ReplyCallback done) {
    // The checks below stop at the first member that fails, so error names that one and nothing
    // reaches the store.
    ScorePost post;
    std::string error;
    if (!servedGame(body, post.game, error) || !body.text("did", post.deviceKey, kMaxId, error) ||
        !body.text("name", post.name, kMaxProfileText, error) || !body.text("city", post.city, kMaxProfileText, error) ||
        !body.text("cont", post.country, kMaxProfileText, error) || !body.text("data", post.data, kMaxBackup, error) ||
        !body.number("scr", post.score, 0, kMaxScore, error))
        return done(invalid(error));
    // Below this no game scores, and the boards' band arithmetic would leave the range of a double.
    if (post.score < kMinScore) post.score = 0;
    // The clock is read once and both period starts are derived from that reading, so a post made
    // around midnight cannot fall in one day by its time and another by its board.
    post.at = now();
    post.dayStart = dayStart(post.at);
    post.weekStart = weekStart(post.at);
    // Answered from the store's writer once the post is committed; this thread goes on.
    store_.postScoreThen(std::move(post), [log = settings_.log, done = std::move(done)](Result<Done> posted) {
        // Runs on another thread, perhaps after these handlers are gone, so it holds its own
        // copies of log and done and must not use this. notFound is tested first because it is not
        // ok() either and would otherwise be answered as a 500.
        if (posted.code == StoreCode::notFound) return done(failure(200, "This device is not registered with the service"));
        if (!posted.ok()) return done(storeFailure(log, "keep a backup", posted.detail));
        done(ReplyWriter::success());
    });
}

void Handlers::activate(const RequestBody& body, const std::string& /*client*/, ReplyCallback done) {
    std::string game;
    std::string did;
    std::string pid;
    std::string error;
    if (!servedGame(body, game, error) || !body.text("did", did, kMaxId, error) || !body.text("pid", pid, kMaxId, error))
        return done(invalid(error));
    // Logged out, the game asks all the same after a post: there is no account to tie the device to.
    if (pid.empty()) return done(ReplyWriter::success());
    // An empty did is not caught earlier; the store's notFound covers an unknown device and an
    // unknown account with one answer.
    const auto linked = store_.linkDevice(game, did, pid);
    if (linked.code == StoreCode::notFound) return done(failure(200, "No such device or account"));
    if (!linked.ok()) return done(storeFailure("tie a device to an account", linked.detail));
    return done(ReplyWriter::success());
}

void Handlers::restore(const RequestBody& body, const std::string& /*client*/, ReplyCallback done) {
    std::string game;
    std::string pid;
    std::string error;
    if (!servedGame(body, game, error) || !body.text("pid", pid, kMaxId, error)) return done(invalid(error));
    // Unlike activate, an empty pid is a failure here: without an account there is nothing to look
    // a backup up by.
    if (pid.empty()) return done(failure(200, "Log in to restore your backup"));
    const auto backup = store_.latestBackup(game, pid);
    if (backup.code == StoreCode::notFound) return done(failure(200, "No backup is kept for this account"));
    if (!backup.ok()) return done(storeFailure("read a backup", backup.detail));
    return done(ReplyWriter().text("backup", backup.value).done());
}

void Handlers::topscores(const RequestBody& body, const std::string& /*client*/, ReplyCallback done) {
    BoardQuery query;
    std::string report;
    // These starting values never decide a query: integer() refuses a body without the member, so
    // "asc" and "cat" must be sent.
    int asc = 0;
    int cat = 1;
    std::string error;
    if (!servedGame(body, query.game, error) || !body.text("report", report, 16, error) ||
        !body.text("did", query.deviceKey, kMaxId, error) || !body.integer("count", query.count, 1, kMaxCount, error) ||
        !body.integer("asc", asc, 0, 1, error) || !body.integer("cat", cat, 1, 2, error))
        return done(invalid(error));
    const UnixTime t = now();
    // Sets the kind and the start of the period together. For "all" both keep the defaults of
    // BoardQuery; any other word is refused.
    if (report == "daily") {
        query.kind = BoardKind::daily;
        query.periodStart = dayStart(t);
    } else if (report == "weekly") {
        query.kind = BoardKind::weekly;
        query.periodStart = weekStart(t);
    } else if (report != "all") {
        return done(invalid("\"report\" must be \"daily\", \"weekly\" or \"all\""));
    }
    query.ascending = asc == 1;
    query.ahead = cat == 2;
    const auto board = store_.board(query);
    if (!board.ok()) return done(storeFailure("read a board", board.detail));

    ReplyWriter reply;
    // Numbers leave as texts: rank 7 is sent as "7", and a player without a rank gets "" so that
    // the member is still there.
    reply.text("rank", board.value.rank ? std::to_string(*board.value.rank) : std::string());
    reply.startList("list");
    for (const BoardEntry& entry : board.value.entries) {
        // The writer puts out JSON in the order of the calls, so each startEntry needs its
        // endEntry, and endList must come before done(), which closes the outer object.
        reply.startEntry()
            .text("name", entry.name.empty() ? kNoName : entry.name)
            .text("city", entry.city)
            .text("cont", entry.country)
            .text("pid", entry.publicId)
            .text("scr", scoreText(entry.score))
            .endEntry();
    }
    reply.endList();
    return done(reply.done());
}

}  // namespace service

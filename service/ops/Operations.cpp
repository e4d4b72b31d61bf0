/*
 * Ties together what the operator needs: metrics, health checks, the ban list and the admin
 * socket. The constructor only makes the metrics registry; start() loads the bans, hooks into the
 * store, registers the gauges and opens the two listeners. start() must run before answerHealth(),
 * which needs the readiness check made there. Request code then reports through counted() and
 * limitHit() and asks refuses(), which works on a copy of the bans that store changes refresh.
 */
#include "service/ops/Operations.h"

#include "protocol/Endpoints.h"
#include "service/admin/AdminCommands.h"
#include "service/admin/AdminSocket.h"
#include "service/health/Readiness.h"
#include "service/metrics/Metrics.h"
#include "service/store/BoardPeriods.h"

#ifndef ZORBOLT_SERVICE_VERSION
// Used when the build defines no version; it ends up in the version label of zorbolt_build_info.
#define ZORBOLT_SERVICE_VERSION "unknown"
#endif

namespace service {
namespace {

// The store has this long to answer a readiness check.
constexpr std::chrono::milliseconds kReadyDeadline{1000};
constexpr const char* kPrometheusText = "text/plain; version=0.0.4; charset=utf-8";
constexpr const char* kPlainText = "text/plain; charset=utf-8";

// Taken from the protocol's own table, so a new endpoint gets its metrics without a change here.
std::vector<std::string> commandNames() {
    std::vector<std::string> names;
    for (const protocol::Endpoint& endpoint : protocol::endpoints::all) names.emplace_back(endpoint.command);
    return names;
}

}  // namespace

Operations::Operations(OperationsSettings settings, Store& store) : settings_(std::move(settings)), store_(store) {
    // These words must match what callers pass to counted() and limitHit(); one that isn't listed
    // is counted as "unknown" without an error.
    metrics_ = std::make_unique<Metrics>(commandNames(),
                                         std::vector<std::string>{"success", "failed", "denied", "limited", "rejected"},
                                         std::vector<std::string>{"login-uid", "login-addr", "reset-addr", "reset-mail", "signup-addr",
                                                                  "devkey-addr"},
                                         ZORBOLT_SERVICE_VERSION);
}

Operations::~Operations() {
    // The handlers of both listeners use this object's members, so the listeners go first, while
    // metrics_ and the settings still exist.
    adminSocket_.reset();
    metricsServer_.reset();
    readiness_.reset();
}

void Operations::reloadBans() {
    const auto bans = store_.bans();
    // When the read fails the previous list stays in force, so a store error does not lift bans
    // already loaded.
    if (bans.ok()) bans_.replace(bans.value);
    else settings_.log("store failed to read the bans: " + bans.detail);
}

bool Operations::start(std::function<std::size_t()> openConnections, std::function<std::size_t()> hashesWaiting,
                       std::string& error) {
    reloadBans();
    store_.watchChanges([this](const std::string& what) {
        // An empty name is taken as a change that may include the bans.
        if (what.empty() || what == "bans") reloadBans();
    });
    store_.watchCommits([this](double seconds, std::size_t writes) { metrics_->commit(seconds, writes); });
    // The registry adds the prefix, so this is scraped as zorbolt_http_open_connections.
    metrics_->gauge("http_open_connections", "Connections to the game's port open now.", [openConnections] {
        return std::vector<GaugeSample>{{"", static_cast<double>(openConnections())}};
    });
    metrics_->gauge("password_hash_queue", "Password hashes and checks waiting for a hashing thread.", [hashesWaiting] {
        return std::vector<GaugeSample>{{"", static_cast<double>(hashesWaiting())}};
    });
    metrics_->gauge("board_entries", "Entries on each game's current boards.", [this] {
        // Game ids come from the players' devices: a bounded number of series whatever they send.
        constexpr std::size_t kMaxBoards = 60;
        // Read once, so that the day and the week are worked out from the same moment.
        const UnixTime now = settings_.now();
        const auto sizes = store_.boardSizes(dayStart(now), weekStart(now));
        std::vector<GaugeSample> samples;
        // On a store error the family appears without samples, rather than with zeros that would
        // look like empty boards.
        if (!sizes.ok()) return samples;
        for (const BoardSize& size : sizes.value) {
            // Boards past the limit are dropped in the order the store returns them.
            if (samples.size() == kMaxBoards) break;
            const char* board = size.kind == BoardKind::daily ? "daily" : size.kind == BoardKind::weekly ? "weekly" : "all";
            samples.push_back({Metrics::label("game", size.game) + "," + Metrics::label("board", board),
                               static_cast<double>(size.entries)});
        }
        return samples;
    });
    // Made whether or not metrics are served, because /readyz is answered through answerHealth(),
    // not by the metrics server.
    readiness_ = std::make_unique<Readiness>([this] { return store_.ping().ok(); }, kReadyDeadline);

    if (settings_.metrics) {
        HttpSettings http;
        http.address = settings_.metricsAddress;
        http.port = settings_.metricsPort;
        http.threads = 1;
        http.maxBodyBytes = 1024;
        http.handle = [this](const HttpRequest& request, Respond respond) {
            // Both must match: a POST to /metrics also gets the 404.
            if (request.method == "GET" && request.path == "/metrics")
                return respond(HttpAnswer{200, metrics_->exposition(), kPrometheusText});
            respond(HttpAnswer{404, "Metrics are at /metrics\n", kPlainText});
        };
        metricsServer_ = std::make_unique<HttpServer>(std::move(http));
        const std::string where = settings_.metricsAddress + ":" + std::to_string(settings_.metricsPort);
        std::string why;
        if (!metricsServer_->start(why)) {
            // With the server gone metricsPort() gives 0. Only metricsRequired turns this into a
            // failed start; otherwise the service runs on without metrics.
            metricsServer_.reset();
            if (settings_.metricsRequired) {
                error = "cannot serve the metrics on " + where + ": " + why;
                return false;
            }
            settings_.log("warning: no metrics: " + where + ": " + why + " (set metrics.listen, or metrics.listen = off)");
        } else {
            // Names the port the server reports, as metricsPort() does, not the one in the
            // settings.
            settings_.log("metrics on " + settings_.metricsAddress + ":" + std::to_string(metricsServer_->port()));
        }
    }

    if (!settings_.adminSocket.empty()) {
        adminSocket_ = std::make_unique<AdminSocket>(settings_.adminSocket, [this](const std::vector<std::string>& arguments,
                                                                                   AdminIo& io) {
            AdminRequest request;
            std::string why;
            // Bad arguments and a request for help take the same way out: the usage text on
            // io.err, with the store left alone.
            if (!parseAdmin(arguments, request, why) || request.help) {
                io.err(why + "\n" + adminUsage());
                return kAdminBadUse;
            }
            // Set before the command runs, so that it logs and tells the time as the service does.
            io.log = settings_.log;
            io.now = settings_.now();
            return runAdmin(request, store_, io);
        });
        std::string why;
        if (!adminSocket_->start(why)) {
            // Unlike required metrics, a missing admin socket never stops the start.
            adminSocket_.reset();
            settings_.log("warning: no admin socket: " + why);
        }
    }
    return true;
}

std::uint16_t Operations::metricsPort() const { return metricsServer_ ? metricsServer_->port() : 0; }

// False means the request is not a health check and respond is untouched, so the caller must still
// answer. After true the caller must not use respond: it was called or moved away.
bool Operations::answerHealth(const HttpRequest& request, Respond& respond) {
    if (request.method != "GET" || (request.path != "/healthz" && request.path != "/readyz")) return false;
    // Answered without asking the store, so a slow or failing store changes /readyz but not
    // /healthz.
    if (request.path == "/healthz") {
        respond(HttpAnswer{200, "ok\n", kPlainText});
        return true;
    }
    readiness_->check([respond = std::move(respond)](bool ready) {
        respond(ready ? HttpAnswer{200, "ready\n", kPlainText} : HttpAnswer{503, "not ready\n", kPlainText});
    });
    return true;
}

void Operations::counted(std::string_view command, std::string_view outcome, std::chrono::steady_clock::duration took) {
    // The histograms count in seconds: 3 ms becomes 0.003 and falls under the 0.005 bound.
    metrics_->request(command, outcome, std::chrono::duration<double>(took).count());
}

bool Operations::refuses(const std::string& client, std::string_view deviceKey) const {
    // Looks at the copy in memory, not the store, with the time read afresh for each request.
    return bans_.refuses(client, deviceKey, settings_.now());
}

void Operations::limitHit(std::string_view kind) { metrics_->limitHit(kind); }

}  // namespace service

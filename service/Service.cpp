// The service object: checks its settings, opens the store, and puts the request handlers
// behind the HTTP server with the credential check and one log line per request.
#include "service/Service.h"

#include <curl/curl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>

#include "protocol/AccountCipher.h"
#include "protocol/Credential.h"
#include "protocol/Endpoints.h"
#include "service/mail/Mailer.h"
#include "service/api/Handlers.h"
#include "service/secrets/Secrets.h"
#include "service/http/AnswerRelay.h"
#include "service/http/HttpServer.h"
#include "service/ops/Operations.h"
#include "service/store/Store.h"
#include "service/web/WebFiles.h"

namespace service {
namespace {

// Threads that log at once share one lock, so their lines do not mix. The stamp is made before the
// lock is taken, with gmtime_r into a local, because gmtime would share one buffer between the
// threads.
void logToStandardError(const std::string& line) {
    static std::mutex lock;
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    const std::lock_guard guard(lock);
    std::fprintf(stderr, "%s %s\n", stamp, line.c_str());
}

// The path must match to the last character: one with a slash too many gives null, which answer()
// logs as the command "-" and, once the credential has passed, answers with a 404.
const protocol::Endpoint* endpointAt(std::string_view path) {
    for (const protocol::Endpoint& endpoint : protocol::endpoints::all) {
        if (path == endpoint.path) return &endpoint;
    }
    return nullptr;
}

bool isLoopback(const std::string& address) {
    return address.rfind("127.", 0) == 0 || address == "::1";
}

// A data directory the service makes is its owner's alone; one that exists is left as it is,
// unless anyone may write into it, who could then put a store or an outbox of their own there.
bool claimDataDir(const std::filesystem::path& dir, std::string& error) {
    struct stat info{};
    // For a path that exists the result is read from error, so the caller passes it in empty. stat
    // follows a symbolic link, so the link's target is what is judged. Mode 0775 passes, 0777 is
    // refused.
    if (::stat(dir.c_str(), &info) == 0) {
        if (!S_ISDIR(info.st_mode)) error = "the data directory " + dir.string() + " is not a directory";
        else if ((info.st_mode & S_IWOTH) != 0)
            error = "the data directory " + dir.string() + " can be written by every user of the machine: give the "
                    "service a directory of its own (or chmod o-w it)";
        return error.empty();
    }
    // Missing parents are made too, but only dir itself is cut down to mode 0700. Both steps
    // report through made, so a failure of either ends in the same message.
    std::error_code made;
    std::filesystem::create_directories(dir, made);
    if (!made) std::filesystem::permissions(dir, std::filesystem::perms::owner_all, made);
    if (made) error = "cannot make the data directory " + dir.string() + ": " + made.message();
    return !made;
}

// Splits at the last colon, so an IPv6 address keeps its own: "[::1]:8080" gives "::1", its
// brackets taken off, and 8080. An empty address or port is refused. On false the address may
// already be overwritten.
bool parseListen(const std::string& listen, std::string& address, std::uint16_t& port) {
    const std::size_t colon = listen.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == listen.size()) return false;
    address = listen.substr(0, colon);
    if (address.size() >= 2 && address.front() == '[' && address.back() == ']') address = address.substr(1, address.size() - 2);
    unsigned long value = 0;
    for (const char c : listen.substr(colon + 1)) {
        // Testing value before each digit is added keeps it below 655360, so it cannot overflow
        // however long the text is. "65536" gets through the loop and is caught after it; "655360"
        // is caught here at its last digit.
        if (c < '0' || c > '9' || value > 65535) return false;
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    if (value > 65535) return false;
    port = static_cast<std::uint16_t>(value);
    return true;
}

}  // namespace

// The pointers are empty until start() fills them and again after tearDown(); a set server is what
// marks the service as running. The parts hold references and callbacks into one another and into
// this object, so the order of making and destroying them matters.
struct Service::Impl {
    ServiceSettings settings;
    std::unique_ptr<Store> store;
    std::unique_ptr<AnswerRelay> relay;  // answers the store's batches of writes
    std::unique_ptr<Mailer> mailer;
    std::unique_ptr<Handlers> handlers;
    std::unique_ptr<HttpServer> server;
    std::unique_ptr<Operations> operations;
    std::unique_ptr<web::WebFiles> webFiles;  // null: no web edition served
    std::string expectedAuth;
    std::function<void(const std::string&)> requestLog;  // one line per request

    void answer(const HttpRequest& request, Respond respond);
    void tearDown();
};

// Tries the checks in turn and reports the first fault. start() relies on them: it parses the
// listen addresses again and adds the trusted proxies without looking at the results.
bool Service::checkSettings(const ServiceSettings& s, std::string& error) {
    std::string address;
    std::uint16_t port = 0;
    std::string metricsAddress;
    std::uint16_t metricsPort = 0;
    protocol::CipherFault fault = protocol::CipherFault::none;
    if (!parseListen(s.listen, address, port)) {
        error = "the listen address \"" + s.listen + "\" is not ADDR:PORT";
    } else if (!s.metricsListen.empty() && !parseListen(s.metricsListen, metricsAddress, metricsPort)) {
        error = "the metrics listen address \"" + s.metricsListen + "\" is not ADDR:PORT";
    } else if (s.credential.empty()) {
        error = "no service credential is configured (there is no built-in one)";
    } else if (std::any_of(s.credential.begin(), s.credential.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; })) {
        error = "the service credential holds blanks or control characters";
    } else if (s.keyModulus.empty() || s.keyDelement.empty()) {
        error = "the account cipher's two key texts are not configured (there are no built-in ones)";
    } else if (protocol::AccountCipher::encrypt("", s.keyModulus, s.keyDelement, &fault), fault != protocol::CipherFault::none) {
        error = std::string("the account cipher's key texts are unusable: ") + protocol::describe(fault);
    } else if (s.tlsCert.empty() != s.tlsKey.empty()) {
        error = "TLS needs both a certificate and a key file";
    } else if (s.tlsCert.empty() && !isLoopback(address) && !s.plainHttpBehindProxy) {
        error = "plain HTTP is only served on a loopback address: give a TLS certificate and key, or say that a TLS "
                "proxy sits in front (plain-http-behind-proxy)";
    } else if (const auto proxy = std::find_if(s.trustedProxies.begin(), s.trustedProxies.end(),
                                               [](const std::string& entry) { return !AddressSet().add(entry); });
               proxy != s.trustedProxies.end()) {
        error = "the trusted proxy \"" + *proxy + "\" is not an address or a network (ADDR or ADDR/BITS)";
    } else if (s.dataDir.empty()) {
        error = "no data directory is configured";
    } else if (!s.database.empty() && !checkStoreUrl(s.database, error)) {
        return false;
    } else {
        return true;
    }
    return false;
}

// Health probes and web files are answered first, with no credential asked here and no request
// line logged. Anything else leaves through finish, called on the spot for a refusal or handed to
// the handlers for a valid request.
void Service::Impl::answer(const HttpRequest& request, Respond respond) {
    if (operations->answerHealth(request, respond)) return;
    // The web edition's files are read by anyone (the game's requests are POSTed).
    if (webFiles && request.method == "GET") {
        respond(webFiles->answer(request.path, request.acceptEncoding, request.ifNoneMatch));
        return;
    }
    const auto started = std::chrono::steady_clock::now();
    const protocol::Endpoint* const endpoint = endpointAt(request.path);
    // One log line per request, written when its answer leaves.
    auto finish = [this, started, command = endpoint != nullptr ? endpoint->command : "-", peer = request.client,
                   respond = std::move(respond)](Reply reply) {
        // Counting and logging come before respond, so a client that holds its answer has already
        // been counted. Paths outside the table share the command "-", which keeps made-up paths
        // from becoming names in the counts.
        const auto took = std::chrono::steady_clock::now() - started;
        const double ms = std::chrono::duration<double, std::milli>(took).count();
        operations->counted(command, outcomeName(reply.outcome), took);
        // The peer is an address the server formatted: nothing in it needs escaping.
        const char* const format = settings.jsonLog
                                       ? R"({"command":"%s","status":%d,"outcome":"%s","ms":%.1f,"client":"%s"})"
                                       : "%s %d %s %.1fms %s";
        char line[192];
        std::snprintf(line, sizeof line, format, command, reply.httpStatus, outcomeName(reply.outcome), ms, peer.c_str());
        requestLog(line);
        HttpAnswer answer;
        answer.status = reply.httpStatus;
        answer.body = std::move(reply.body);
        respond(std::move(answer));
    };
    // The credential is checked first, so a caller without it gets 401 for known and unknown paths
    // alike.
    if (!secrets::constantTimeEquals(request.auth, expectedAuth)) {
        finish(Handlers::failure(401, "The request's credential is not valid"));
    } else if (endpoint == nullptr) {
        finish(Handlers::failure(404, "No such request"));
    } else if (request.method != "POST") {
        finish(Handlers::failure(405, "Requests are POSTed"));
    } else {
        // endpoint is not null here. finish reaches operations and the settings through this, so
        // tearDown() ends the handlers, the store and the relay before the operations.
        handlers->handle(endpoint->command, request.body, request.client, std::move(finish));
    }
}

Service::Service(ServiceSettings settings) : impl_(std::make_unique<Impl>()) {
    impl_->settings = std::move(settings);
    if (!impl_->settings.log) impl_->settings.log = logToStandardError;
    impl_->requestLog = impl_->settings.requestLog ? impl_->settings.requestLog : impl_->settings.log;
}

Service::~Service() { stop(); }

bool Service::start(std::string& error) {
    if (impl_->server) {
        error = "the service is running already";
        return false;
    }
    Impl& s = *impl_;
    std::string address;
    std::uint16_t port = 0;
    if (!checkSettings(s.settings, error)) return false;
    parseListen(s.settings.listen, address, port);
    if (!secrets::initialise()) {
        error = "libsodium could not start (no random source)";
        return false;
    }
    // The flag is static, so several Service objects in one process share a single curl setup, and
    // two that start at once wait for it.
    static std::once_flag curlOnce;
    std::call_once(curlOnce, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    // Comes before the store is opened, since the default database, the mail outbox and the admin
    // socket all live in this directory.
    if (!claimDataDir(s.settings.dataDir, error)) return false;
    const std::string database =
        s.settings.database.empty() ? "sqlite:" + (s.settings.dataDir / "service.db").string() : s.settings.database;
    auto store = openStore(database, error);
    if (!store) return false;
    for (const std::string& notice : store->notices()) s.settings.log("store: " + notice);

    s.store = std::move(store);
    // The answers of a batch of writes are given off the store's writer, and leave for each
    // I/O thread together.
    s.relay = std::make_unique<AnswerRelay>();
    // The relay is held by reference, which works because tearDown() destroys the store first.
    s.store->answerAround([&relay = *s.relay](std::function<void()> answerAll) { relay.hand(std::move(answerAll)); });
    s.mailer = std::make_unique<Mailer>(
        MailSettings{s.settings.smtpUrl, s.settings.smtpFrom, s.settings.smtpUser, s.settings.smtpPassword,
                     s.settings.dataDir / "outbox"},
        s.settings.log);
    const auto now = [&s] {
        const auto t = s.settings.clock ? s.settings.clock() : std::chrono::system_clock::now();
        return static_cast<UnixTime>(std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count());
    };
    OperationsSettings operations{s.settings.adminSocket ? s.settings.dataDir / "admin.sock" : std::filesystem::path(),
                                  !s.settings.metricsListen.empty(), {}, 0, s.settings.metricsRequired, s.settings.log, now};
    if (operations.metrics) parseListen(s.settings.metricsListen, operations.metricsAddress, operations.metricsPort);
    s.operations = std::make_unique<Operations>(std::move(operations), *s.store);
    // The last two callbacks reach the operations through s, so those are made before the handlers
    // and destroyed after them.
    s.handlers = std::make_unique<Handlers>(
        *s.store, *s.mailer,
        HandlerSettings{s.settings.keyModulus, s.settings.keyDelement, s.settings.clock, s.settings.log, s.settings.games,
                        s.settings.hashThreads, s.settings.hashQueue, s.settings.signUpsPerHour, s.settings.devicesPerHour,
                        [&s](const std::string& client, std::string_view device) { return s.operations->refuses(client, device); },
                        [&s](std::string_view kind) { s.operations->limitHit(kind); }});
    s.expectedAuth = protocol::authValue(s.settings.credential);
    if (!s.settings.webRoot.empty()) {
        // The page's settings are the game's, which any player's copy holds anyway: they keep
        // strangers' programs off the service no better than the game's own copies do.
        s.webFiles = web::WebFiles::open(s.settings.webRoot,
                                         {s.settings.credential, s.settings.keyModulus, s.settings.keyDelement}, error);
        if (!s.webFiles) {
            s.tearDown();
            return false;
        }
    }

    HttpSettings http;
    http.address = address;
    http.port = port;
    // hardware_concurrency may give 0 when it cannot tell; the clamp makes that 2, leaves 4 as it
    // is and turns 16 into 8. A number from the settings is taken unclamped.
    http.threads = s.settings.threads != 0 ? s.settings.threads : std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
    http.tlsCert = s.settings.tlsCert;
    http.tlsKey = s.settings.tlsKey;
    http.idleTimeout = s.settings.idleTimeout;
    http.maxConnections = s.settings.maxConnections;
    http.maxConnectionsPerAddress = s.settings.maxConnectionsPerAddress;
    for (const std::string& proxy : s.settings.trustedProxies) http.trustedProxies.add(proxy);
    http.log = s.settings.log;
    http.handle = [&s](const HttpRequest& request, Respond respond) { s.answer(request, std::move(respond)); };
    http.rejected = [&s](int status, const std::string& why, const std::string& client) {
        s.settings.log("- " + std::to_string(status) + " rejected (" + why + ") " + client);
    };
    // Made but not yet started: the operations' callback below reads its open connections, so the
    // object must exist before they start.
    s.server = std::make_unique<HttpServer>(std::move(http));
    // The bans, the readiness probe and the metrics are in place before the first request.
    if (!s.operations->start([&s] { return s.server->openConnections(); }, [&s] { return s.handlers->hashesWaiting(); },
                             error) || !s.server->start(error)) {
        s.tearDown();
        return false;
    }
    if (s.settings.plainHttpBehindProxy && s.settings.trustedProxies.empty())
        s.settings.log("warning: plain_http_behind_proxy without trusted_proxies: every request counts as coming from "
                       "the proxy's address, and the per-address limits hold all its clients together");
    if (s.webFiles) s.settings.log("serving the web edition from " + s.settings.webRoot.string());
    // The port is asked of the server, since the settings may say 0 for a free one. Of the
    // database only the part before the first colon is shown, "sqlite" for
    // "sqlite:/data/service.db", which keeps paths and login details out of the log.
    s.settings.log("listening on " + address + ":" + std::to_string(s.server->port()) +
                   (s.settings.tlsCert.empty() ? " (plain HTTP)" : " (TLS)") + ", store " + database.substr(0, database.find(':')) +
                   " schema " + std::to_string(s.store->schemaVersion()));
    return true;
}

// In this order: the operator's listeners stop (they call into the store); work still queued
// ends (its answers go to the server's sessions and are counted by the operations); the store
// goes with its writer and its change listener, which call back into the operations, and the
// relay with the last answers the writer handed it; then the operations, and last the server
// whose sessions the answers went to.
void Service::Impl::tearDown() {
    if (operations) operations->stop();
    handlers.reset();
    mailer.reset();
    store.reset();
    relay.reset();
    operations.reset();
    webFiles.reset();
    // With server empty, port() gives 0 and start() may be called again.
    server.reset();
}

std::uint16_t Service::port() const { return impl_->server ? impl_->server->port() : 0; }

std::uint16_t Service::metricsPort() const { return impl_->operations ? impl_->operations->metricsPort() : 0; }

void Service::stop() {
    Impl& s = *impl_;
    if (!s.server) return;
    // The server stops while the handlers and the store are still there, because open requests
    // need them to finish. After a start() that failed, server is empty and stop() has returned
    // above without logging.
    s.server->stop();
    s.tearDown();
    s.settings.log("stopped");
}

}  // namespace service

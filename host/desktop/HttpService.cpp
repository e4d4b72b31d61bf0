/*
 * Posts requests to one configured service through curl's multi interface and hands each outcome
 * to the reply handler as a command and a body. The constructor checks the address once and keeps
 * any problem found; executeRequest then either queues a failure body or adds a transfer to the
 * running list. Nothing reaches the handler before poll, which moves the transfers on, turns
 * finished ones into replies and delivers them last. Requests progress only while poll keeps being
 * called.
 */
#include "host/desktop/HttpService.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <strings.h>

#include <algorithm>
#include <mutex>

#include "engine/platform/Log.h"
#include "protocol/Credential.h"
#include "protocol/Json.h"
#include "protocol/Replies.h"

namespace host {
namespace {

constexpr const char* kTag = "HttpService";

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct HeaderDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

void initialiseCurlOnce() {
    // Curl's global setup has to come before its other calls and must not run twice at once,
    // however many services are made.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The endpoints are fixed paths like "/users.svc/Rest/valid1"; anything beyond that
// alphabet (a query, an escape, a blank) or a step upwards is refused.
bool isPlainPath(const std::string& path) {
    // The ranges are spelled out so that the locale can't widen them. The empty test below comes
    // before front(), which an empty text doesn't allow.
    const bool plainCharacters = std::all_of(path.begin(), path.end(), [](unsigned char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
               c == '_' || c == '-' || c == '~';
    });
    return !path.empty() && path.front() == '/' && plainCharacters && path.find("..") == std::string::npos;
}

// Decided on the address itself, so that a name like "127.evil.example", which any resolver
// may send anywhere, does not count. The name "localhost" is the one exception: curl answers
// it with the loopback addresses without asking a resolver.
bool isLoopbackHost(const std::string& host) {
    if (strcasecmp(host.c_str(), "localhost") == 0) return true;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    // Curl gives an IPv6 host with its brackets, which inet_pton doesn't accept: "[::1]" is cut to
    // "::1".
    return host.size() > 2 && host.front() == '[' && host.back() == ']' &&
           inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

// Curl allocates the text, so it is copied and released with curl_free. A part that is absent and
// one that can't be read both give "".
std::string urlPart(CURLU* url, CURLUPart part) {
    char* value = nullptr;
    if (curl_url_get(url, part, &value, 0) != CURLUE_OK || !value) return {};
    std::string text(value);
    curl_free(value);
    return text;
}

// Filled once by the constructor and read by each request; base is used only while problem is
// empty.
struct ServiceAddress {
    std::string base;   // without a trailing '/'
    bool loopback = false;
    std::string problem;  // "" when the base URL can be used
};

// Checks the configured base URL once: https anywhere, plain http only on this machine
// (the credential travels in a header), no user part, query or fragment of its own.
ServiceAddress checkBaseUrl(const std::string& baseUrl) {
    ServiceAddress address;
    if (baseUrl.empty()) {
        address.problem = "The online service is not configured";
        return address;
    }
    const std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    // Without flags curl guesses no scheme, so a bare host name is refused here.
    if (!url || curl_url_set(url.get(), CURLUPART_URL, baseUrl.c_str(), 0) != CURLUE_OK) {
        address.problem = "The online service's address is not a URL";
        return address;
    }
    const std::string scheme = urlPart(url.get(), CURLUPART_SCHEME);
    const std::string host = urlPart(url.get(), CURLUPART_HOST);
    address.loopback = isLoopbackHost(host);
    if (scheme != "https" && !(scheme == "http" && address.loopback)) {
        address.problem = "The online service must be reached over https";
    } else if (!urlPart(url.get(), CURLUPART_USER).empty() || !urlPart(url.get(), CURLUPART_QUERY).empty() ||
               !urlPart(url.get(), CURLUPART_FRAGMENT).empty()) {
        address.problem = "The online service's address must not carry a user, a query or a fragment";
    }
    address.base = baseUrl;
    while (!address.base.empty() && address.base.back() == '/') address.base.pop_back();
    return address;
}


// One request with all that curl points into while it runs. It lives behind a unique_ptr so that
// its address holds when the running list grows or shrinks. The field order matters: members are
// destroyed from the last up, so the easy handle goes before the header list, the error buffer and
// the body it refers to.
struct Exchange {
    std::string command;
    std::string body;   // curl reads it in place while the exchange runs
    std::string reply;
    std::size_t maxReply = 0;
    bool tooLarge = false;
    char error[CURL_ERROR_SIZE] = {};
    std::unique_ptr<curl_slist, HeaderDeleter> headers;
    std::unique_ptr<CURL, EasyDeleter> easy;

    // Curl calls this once for each piece of the reply. The limit itself is still allowed: with a
    // maximum of 10 and 8 bytes held, 2 more are taken, while 3 end the transfer. Returning fewer
    // bytes than offered is how curl is told to stop.
    static size_t receive(char* data, size_t size, size_t count, void* self) {
        auto& exchange = *static_cast<Exchange*>(self);
        const size_t bytes = size * count;
        if (exchange.reply.size() + bytes > exchange.maxReply) {
            exchange.tooLarge = true;
            return 0;  // ends the transfer with a write error
        }
        exchange.reply.append(data, bytes);
        return bytes;
    }
};

// Turns an ended transfer into the body for the handler: the reply itself, moved out of the
// exchange, or a failure body. The size test comes first because a transfer cut off by receive
// also carries a curl error, which would otherwise be reported as an unreachable service.
std::string finish(Exchange& exchange, CURLcode result) {
    const char* const command = exchange.command.c_str();
    if (exchange.tooLarge) {
        engine::logf(engine::LogPriority::Warn, kTag, "reply \"%s\" longer than %zu bytes dropped", command,
                     exchange.maxReply);
        return protocol::reply::failureBody("The service's answer was too long");
    }
    if (result != CURLE_OK) {
        // Curl doesn't fill the error buffer for each failure, so its general text for the code
        // stands in.
        engine::logf(engine::LogPriority::Warn, kTag, "request \"%s\" failed: %s", command,
                     exchange.error[0] ? exchange.error : curl_easy_strerror(result));
        if (result == CURLE_OPERATION_TIMEDOUT) return protocol::reply::failureBody("The service did not answer in time");
        if (result == CURLE_PEER_FAILED_VERIFICATION)
            return protocol::reply::failureBody("The online service's certificate could not be verified");
        return protocol::reply::failureBody("Could not reach the online service");
    }
    // Curl counts an exchange that ended with an error status as successful, so the status needs
    // its own test. Redirects, which are not followed, end here too: a 302 lies outside 200 to
    // 299.
    long status = 0;
    curl_easy_getinfo(exchange.easy.get(), CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) {
        engine::logf(engine::LogPriority::Warn, kTag, "request \"%s\" answered with HTTP status %ld", command, status);
        return protocol::reply::failureBody("The service answered with HTTP status " + std::to_string(status));
    }
    if (!isJsonObject(exchange.reply)) {
        engine::logf(engine::LogPriority::Warn, kTag, "reply \"%s\" is not a JSON object", command);
        return protocol::reply::failureBody("The service's answer could not be read");
    }
    engine::logf(engine::LogPriority::Debug, kTag, "reply \"%s\": %zu bytes", command, exchange.reply.size());
    return std::move(exchange.reply);
}

}  // namespace

// The curl side of the service. multi is declared first and so destroyed last, after the exchanges
// whose handles were attached to it.
struct HttpService::Impl {
    std::unique_ptr<CURLM, MultiDeleter> multi;
    ServiceAddress address;
    std::vector<std::unique_ptr<Exchange>> running;
    std::vector<std::pair<std::string, std::string>> ready;  // (command, body) answered at the next poll()

    ~Impl() {
        // Curl wants easy handles detached before either side is cleaned up. Requests still
        // running are dropped here without a reply.
        for (const auto& exchange : running) curl_multi_remove_handle(multi.get(), exchange->easy.get());
    }
};

HttpService::HttpService(ServiceSettings settings, ReplyHandler onReply)
    : settings_(std::move(settings)), onReply_(std::move(onReply)), impl_(std::make_unique<Impl>()) {
    // Must come before the first curl handle is made. The lines below read settings_, since the
    // parameter has been moved from.
    initialiseCurlOnce();
    impl_->multi.reset(curl_multi_init());
    impl_->address = checkBaseUrl(settings_.baseUrl);
    if (!impl_->multi) impl_->address.problem = "The network is not available";
    // A bad configuration doesn't stop construction; the problem is logged now and answered to
    // each request later.
    if (!impl_->address.problem.empty()) {
        engine::logf(engine::LogPriority::Warn, kTag, "online requests will fail: %s", impl_->address.problem.c_str());
    } else if (settings_.credential.empty()) {
        engine::log(engine::LogPriority::Warn, kTag, "online requests will fail: no service credential is configured");
    }
}

// Defined here because destroying the unique_ptr needs the complete Impl.
HttpService::~HttpService() = default;

// Never calls the handler itself: a request that can't be sent leaves its failure in ready, so the
// caller gets no reply while still inside this call. Each call adds one entry, either to ready or
// to running.
void HttpService::executeRequest(const std::string& path, const std::string& body, const std::string& command) {
    std::string problem = impl_->address.problem;
    if (problem.empty() && settings_.credential.empty()) problem = "The online service's credential is not configured";
    if (problem.empty() && !isPlainPath(path)) problem = "The request's path is not valid";
    if (!problem.empty()) {
        engine::logf(engine::LogPriority::Warn, kTag, "request \"%s\" not sent: %s", command.c_str(), problem.c_str());
        impl_->ready.emplace_back(command, protocol::reply::failureBody(problem));
        return;
    }

    auto exchange = std::make_unique<Exchange>();
    exchange->command = command;
    exchange->body = body;
    exchange->maxReply = settings_.maxReplyBytes;
    exchange->easy.reset(curl_easy_init());
    // Curl's own "Expect" and "Accept" lines are dropped so the request carries the
    // service's header lines only; Host and Content-Length come from the URL and the body.
    const std::string auth = protocol::authHeaderLine(settings_.credential);
    // curl_slist_append returns null on failure and leaves the old list alone, so the old head is
    // kept until the new one is known to be good. After a failure the list is freed and headers
    // stays null, which makes the setup below fail. A name with nothing after its colon removes
    // curl's own line.
    curl_slist* headers = nullptr;
    for (const char* line : {auth.c_str(), "Content-Type: application/json", "Expect:", "Accept:"}) {
        curl_slist* const grown = curl_slist_append(headers, line);
        if (!grown) {
            curl_slist_free_all(headers);
            headers = nullptr;
            break;
        }
        headers = grown;
    }
    exchange->headers.reset(headers);
    CURL* const easy = exchange->easy.get();
    // Curl copies the URL, so a local string will do. The post data is not copied, which is why it
    // points into exchange->body, and its size is given so that a zero byte doesn't end it.
    const std::string url = impl_->address.base + path;
    // The chain stops at the first option that fails. Adding the handle to multi comes last, so a
    // half-configured transfer never starts and its exchange can simply be freed. The certificate
    // file and proxy steps count as done when they don't apply.
    const bool configured =
        easy && exchange->headers && curl_easy_setopt(easy, CURLOPT_URL, url.c_str()) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_POST, 1L) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, exchange->body.data()) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(exchange->body.size())) ==
            CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, exchange->headers.get()) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
        // A redirect would take the credential to wherever it points: it is answered as a failure.
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
        (settings_.caFile.empty() || curl_easy_setopt(easy, CURLOPT_CAINFO, settings_.caFile.c_str()) == CURLE_OK) &&
        // A service on this machine is never reached through a proxy from the environment.
        (!impl_->address.loopback || curl_easy_setopt(easy, CURLOPT_PROXY, "") == CURLE_OK) &&
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, settings_.timeoutMs) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, settings_.timeoutMs) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Exchange::receive) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, exchange.get()) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, exchange->error) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_PRIVATE, exchange.get()) == CURLE_OK &&
        curl_multi_add_handle(impl_->multi.get(), easy) == CURLM_OK;
    if (!configured) {
        engine::logf(engine::LogPriority::Error, kTag, "request \"%s\" could not be prepared", command.c_str());
        impl_->ready.emplace_back(command, protocol::reply::failureBody("The request could not be prepared"));
        return;
    }
    engine::logf(engine::LogPriority::Debug, kTag, "request \"%s\" to %s sent", command.c_str(), path.c_str());
    // Only the owning pointer moves; the addresses given to curl stay valid.
    impl_->running.push_back(std::move(exchange));
}

// Does what work is possible now and returns without waiting for the network. A finished transfer
// is recognised by its message from curl, not by the running count.
void HttpService::poll() {
    int stillRunning = 0;
    if (!impl_->running.empty()) curl_multi_perform(impl_->multi.get(), &stillRunning);

    // Collected first and delivered after, so a handler may start requests of its own.
    std::vector<std::pair<std::string, std::string>> replies = std::move(impl_->ready);
    // Leaves ready empty for failures that the handler's own requests may add; those wait for the
    // next poll.
    impl_->ready.clear();
    int queued = 0;
    while (CURLMsg* const message = curl_multi_info_read(impl_->multi.get(), &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        const auto found = std::find_if(impl_->running.begin(), impl_->running.end(),
                                        [&](const auto& exchange) { return exchange->easy.get() == message->easy_handle; });
        if (found == impl_->running.end()) continue;
        // The message doesn't outlive the removal of its handle.
        const CURLcode result = message->data.result;  // read before the handle is removed
        curl_multi_remove_handle(impl_->multi.get(), message->easy_handle);
        // Taken out of the list before the erase, which would otherwise destroy the exchange while
        // finish still needs its handle and reply.
        std::unique_ptr<Exchange> exchange = std::move(*found);
        impl_->running.erase(found);
        replies.emplace_back(exchange->command, finish(*exchange, result));
    }
    // Requests refused before sending are answered first, then the finished transfers in curl's
    // order, so replies need not follow the order of the requests.
    for (const auto& [command, body] : replies) onReply_(command, body);
}

// Valid JSON alone is not enough: "{}" passes, while "[1]" does not.
bool isJsonObject(std::string_view text) {
    rapidjson::Document document;
    return protocol::json::parse(document, text) && document.IsObject();
}

// Replies that poll is just delivering have left both lists and no longer count, even for a
// handler that asks.
std::size_t HttpService::pending() const { return impl_->running.size() + impl_->ready.size(); }

}  // namespace host

// The Java part's "ExecuteRequest" in the browser: the same HttpService, its exchanges run by
// the page's fetch() against the service that served the page. fetch answers between frames;
// the answers wait here until the frame loop's poll() hands them to the game.
#include "host/desktop/HttpService.h"

#include <emscripten.h>

#include <map>
#include <utility>
#include <vector>

#include "engine/platform/Log.h"
#include "protocol/Replies.h"

// Starts one exchange; the page calls zorbolt_web_reply(id, status, body, fault) when it ends.
EM_JS(void, zorbolt_page_fetch,
      (int id, const char* url, const char* body, const char* credential, int timeoutMs, int maxBytes),
      { ZorboltPage.fetch(id, UTF8ToString(url), UTF8ToString(body), UTF8ToString(credential), timeoutMs, maxBytes); });

namespace host {
namespace {

constexpr const char* kTag = "HttpService";

// Why an exchange produced no reply, as the page reports it.
enum Fault { kNone = 0, kTimeout = 1, kUnreachable = 2, kTooLarge = 3 };

struct Answer {
    long status = 0;
    std::string body;
    int fault = kNone;
};

// Answers by exchange id, across every HttpService (ids never repeat in a page's life).
class Answers {
public:
    static Answers& instance() {
        static Answers answers;
        return answers;
    }
    int newId() { return nextId_++; }
    void put(int id, Answer answer) { ready_[id] = std::move(answer); }
    bool take(int id, Answer& answer) {
        const auto found = ready_.find(id);
        if (found == ready_.end()) return false;
        answer = std::move(found->second);
        ready_.erase(found);
        return true;
    }
    void forget(int id) { ready_.erase(id); }

private:
    int nextId_ = 1;
    std::map<int, Answer> ready_;
};

std::string finish(const std::string& command, Answer answer, std::size_t maxReply) {
    switch (answer.fault) {
    case kTimeout:
        engine::logf(engine::LogPriority::Warn, kTag, "request \"%s\" failed: no answer in time", command.c_str());
        return protocol::reply::failureBody("The service did not answer in time");
    case kUnreachable:
        engine::logf(engine::LogPriority::Warn, kTag, "request \"%s\" failed: the service cannot be reached",
                     command.c_str());
        return protocol::reply::failureBody("Could not reach the online service");
    case kTooLarge:
        engine::logf(engine::LogPriority::Warn, kTag, "reply \"%s\" longer than %zu bytes dropped", command.c_str(),
                     maxReply);
        return protocol::reply::failureBody("The service's answer was too long");
    default: return checkedReply(command, answer.status, std::move(answer.body));
    }
}

}  // namespace

struct HttpService::Impl {
    std::string base;  // without a trailing '/'
    std::vector<std::pair<int, std::string>> running;        // (exchange id, command)
    std::vector<std::pair<std::string, std::string>> ready;  // (command, body) answered at the next poll()
    ~Impl() {
        for (const auto& [id, command] : running) Answers::instance().forget(id);
    }
};

HttpService::HttpService(ServiceSettings settings, ReplyHandler onReply)
    : settings_(std::move(settings)), onReply_(std::move(onReply)), impl_(std::make_unique<Impl>()) {
    impl_->base = settings_.baseUrl;
    while (!impl_->base.empty() && impl_->base.back() == '/') impl_->base.pop_back();
    if (impl_->base.empty() || settings_.credential.empty())
        engine::log(engine::LogPriority::Warn, kTag, "online requests will fail: the page names no service");
}

HttpService::~HttpService() = default;

void HttpService::executeRequest(const std::string& path, const std::string& body, const std::string& command) {
    std::string problem;
    if (impl_->base.empty()) problem = "The online service is not configured";
    else if (settings_.credential.empty()) problem = "The online service's credential is not configured";
    else if (!isPlainPath(path)) problem = "The request's path is not valid";
    if (!problem.empty()) {
        engine::logf(engine::LogPriority::Warn, kTag, "request \"%s\" not sent: %s", command.c_str(), problem.c_str());
        impl_->ready.emplace_back(command, protocol::reply::failureBody(problem));
        return;
    }
    const int id = Answers::instance().newId();
    zorbolt_page_fetch(id, (impl_->base + path).c_str(), body.c_str(), settings_.credential.c_str(),
                       static_cast<int>(settings_.timeoutMs), static_cast<int>(settings_.maxReplyBytes));
    engine::logf(engine::LogPriority::Debug, kTag, "request \"%s\" to %s sent", command.c_str(), path.c_str());
    impl_->running.emplace_back(id, command);
}

void HttpService::poll() {
    // Collected first and delivered after, so a handler may start requests of its own.
    std::vector<std::pair<std::string, std::string>> replies = std::move(impl_->ready);
    impl_->ready.clear();
    std::erase_if(impl_->running, [&](const std::pair<int, std::string>& exchange) {
        Answer answer;
        if (!Answers::instance().take(exchange.first, answer)) return false;
        replies.emplace_back(exchange.second, finish(exchange.second, std::move(answer), settings_.maxReplyBytes));
        return true;
    });
    for (const auto& [command, body] : replies) onReply_(command, body);
}

std::size_t HttpService::pending() const { return impl_->running.size() + impl_->ready.size(); }

}  // namespace host

// The page's answer to exchange id: the HTTP status and body, or a fault (see Fault).
extern "C" EMSCRIPTEN_KEEPALIVE void zorbolt_web_reply(int id, int status, const char* body, int fault) {
    host::Answers::instance().put(id, {status, body ? body : "", fault});
}

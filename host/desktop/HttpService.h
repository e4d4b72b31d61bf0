// The Java part's "ExecuteRequest" on the desktop: each request is a POST of its JSON body
// to the service (base URL + path) with the service's header lines, run by libcurl's multi
// interface. poll(), called once a frame, advances every exchange without blocking and hands
// each finished one to the reply handler, on the calling thread. A failed exchange still
// answers, with a JSON failure body. Depends on libcurl, RapidJSON, DesktopConfig and the log.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "host/desktop/DesktopConfig.h"
#include "host/desktop/ServiceReplies.h"

namespace host {

class HttpService {
public:
    // (command tag, reply body): the body is the service's JSON object, or a failure body
    // {"status":"failed","error":"<what went wrong, for the player>"}; never empty.
    using ReplyHandler = std::function<void(const std::string& command, const std::string& body)>;

    HttpService(ServiceSettings settings, ReplyHandler onReply);
    ~HttpService();  // abandons the exchanges still running; their replies never come
    HttpService(const HttpService&) = delete;
    HttpService& operator=(const HttpService&) = delete;

    // Starts one exchange and returns at once; its reply comes from a later poll(), also
    // when it cannot be started (service not configured, bad path).
    void executeRequest(const std::string& path, const std::string& body, const std::string& command);

    // Advances the exchanges and delivers every reply that is ready. The handler may start
    // new requests; they are answered by a later poll().
    void poll();

    // Exchanges started and not yet delivered.
    std::size_t pending() const;

private:
    struct Impl;
    ServiceSettings settings_;
    ReplyHandler onReply_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace host

// What the operator sees of a running service and does to it: the health and readiness checks,
// the metrics and their own listener, the bans every request is checked against, and the admin
// socket through which `zorbolt-service admin` reaches the store this process holds. Depends on
// the store, the HTTP server, the metrics, the readiness probe and the admin commands.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "service/admin/BanList.h"
#include "service/http/HttpServer.h"
#include "service/store/Store.h"

namespace service {

class AdminSocket;
class Metrics;
class Readiness;

struct OperationsSettings {
    std::filesystem::path adminSocket;  // empty: none
    bool metrics = false;               // a metrics listener on this address and port
    std::string metricsAddress;
    std::uint16_t metricsPort = 0;
    bool metricsRequired = true;        // false: an address in use is a warning, not a failure
    std::function<void(const std::string&)> log;
    std::function<UnixTime()> now;
};

class Operations {
public:
    Operations(OperationsSettings settings, Store& store);
    ~Operations();
    Operations(const Operations&) = delete;
    Operations& operator=(const Operations&) = delete;

    // Loads the bans and starts the listeners; openConnections is read at each scrape.
    bool start(std::function<std::size_t()> openConnections, std::function<std::size_t()> hashesWaiting,
               std::string& error);
    // The metrics listener's port (0 without one).
    std::uint16_t metricsPort() const;

    // Answers GET /healthz and /readyz, which need no credential; false for any other request.
    bool answerHealth(const HttpRequest& request, Respond& respond);
    void counted(std::string_view command, std::string_view outcome, std::chrono::steady_clock::duration took);
    bool refuses(const std::string& client, std::string_view deviceKey) const;
    void limitHit(std::string_view kind);

private:
    void reloadBans();

    OperationsSettings settings_;
    Store& store_;
    BanList bans_;
    std::unique_ptr<Metrics> metrics_;
    std::unique_ptr<Readiness> readiness_;
    std::unique_ptr<HttpServer> metricsServer_;
    std::unique_ptr<AdminSocket> adminSocket_;
};

}  // namespace service

// The zorbolt-service program as an operator runs it, for the tests of its operations: on a
// free loopback port with its metrics on another, in a folder of the test's own, on the store
// the test names; and `zorbolt-service admin …` run against the same settings, with its exit
// status, output and errors. The service stops with SIGTERM when the object goes. POSIX
// processes only; built on the service tests' process runner and HTTP client.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/HttpClient.h"
#include "support/ServiceProcess.h"

namespace servicetest {

struct AdminRun {
    int status = -1;
    std::string out;
    std::string err;
};

class OperatedService {
public:
    // folder holds the data directory and the log; extraArguments go after the usual ones;
    // logFile is where the service writes its log when they send it to a file of its own.
    OperatedService(std::filesystem::path folder, std::string storeUrl, std::vector<std::string> extraArguments = {},
                    std::filesystem::path logFile = {});
    ~OperatedService();
    OperatedService(const OperatedService&) = delete;
    OperatedService& operator=(const OperatedService&) = delete;

    bool running() const { return port_ != 0; }
    std::uint16_t port() const { return port_; }
    std::uint16_t metricsPort() const { return metricsPort_; }
    std::filesystem::path dataDir() const { return folder_ / "data"; }
    std::string log() const { return process_ ? process_->log() : std::string(); }
    void signal(int number) { process_->signal(number); }

    HttpClient client() const;  // with the credential, as the game speaks
    // A GET with no credential, as a load balancer or Prometheus sends it.
    static HttpResult get(std::uint16_t port, const std::string& path);

    AdminRun admin(const std::vector<std::string>& arguments, const std::string& input = {}) const;

private:
    std::map<std::string, std::string> environment() const;

    std::filesystem::path folder_;
    std::string storeUrl_;
    std::unique_ptr<ServiceProcess> process_;
    std::uint16_t port_ = 0;
    std::uint16_t metricsPort_ = 0;
};

}  // namespace servicetest

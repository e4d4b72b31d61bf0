// A service of its own for each test: started on 127.0.0.1 with port 0 in a fresh temporary
// folder, on the store the test is instantiated for, with a clock the test sets; stopped and
// removed at the end, also when the test fails. Helpers speak the game's requests.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "protocol/Endpoints.h"
#include "service/Service.h"
#include "support/HttpClient.h"
#include "support/RequestJson.h"
#include "support/TestSetup.h"
#include "support/TestStores.h"

namespace servicetest {

class ServiceFixture : public ::testing::TestWithParam<TestStore> {
protected:
    void SetUp() override;
    void TearDown() override;

    // Stops the running service and starts one on the same store and folder, with the settings
    // changed by adjust when given.
    void restart(const std::function<void(service::ServiceSettings&)>& adjust = {});
    service::ServiceSettings settings();

    // A client of its own (for threads); call() uses the fixture's.
    std::unique_ptr<HttpClient> newClient() const { return std::make_unique<HttpClient>(service_->port(), kCredential); }
    HttpResult call(const protocol::Endpoint& endpoint, const std::string& body) {
        return http_->post(endpoint.path, body);
    }
    std::string seal(const std::string& plain) const;
    std::string open(const std::string& sealed) const;

    // The game's requests, as it sends them.
    std::string newDevice();
    HttpResult backup(const std::string& did, const std::string& name, double score, const std::string& data = "");
    HttpResult topscores(const std::string& report, const std::string& did, int cat, int count = 10, int asc = 0);
    HttpResult signUp(const std::string& uid, const std::string& password, const std::string& email,
                      const std::string& name = "Player");
    HttpResult login(const std::string& uid, const std::string& password);
    // Signs up and logs in; the private pid.
    std::string account(const std::string& uid, const std::string& password = "secret-1",
                        const std::string& email = "");

    std::vector<std::string> logLines() const;
    std::filesystem::path dataDir() const { return temp_->path() / "data"; }

    // Seconds since 1970 that the service's clock shows; tests move it.
    // Wednesday 2026-12-23 12:00 UTC.
    static constexpr std::int64_t kWednesdayNoon = 1'798'027'200;
    std::atomic<std::int64_t> now_{kWednesdayNoon};
    std::string storeUrl_;
    std::unique_ptr<TempDir> temp_;
    std::unique_ptr<service::Service> service_;
    std::unique_ptr<HttpClient> http_;
    mutable std::mutex logLock_;
    std::vector<std::string> log_;
};

}  // namespace servicetest

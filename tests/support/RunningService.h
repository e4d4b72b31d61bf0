// A `zorbolt-service` of the test's own, as friends would share one: on 127.0.0.1 at a free
// port, with a fresh folder and a config file (0600) holding a credential and key texts, over
// TLS from a certificate made for the occasion (openssl) or over plain HTTP. It
// stops with SIGTERM when the object goes (also when the test fails) and is killed if it does
// not end. It can be spoken to directly, as another player's game would. Its store is SQLite in
// its folder, or a fresh PostgreSQL database of the tests' own cluster when
// ZORBOLT_TEST_SHARED_STORE is "postgres". Built on the service tests' process runner and HTTP
// client. For the tests of games sharing one service.
#pragma once

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "service/support/HttpClient.h"
#include "service/support/ServiceProcess.h"
#include "support/PostgresTestCluster.h"

struct ServiceSecrets {
    std::string credential;
    std::string keyModulus;
    std::string keyDelement;
};

class RunningService {
public:
    enum class Transport { plain, tls };

    explicit RunningService(ServiceSecrets secrets, Transport transport = Transport::plain)
        : secrets_(std::move(secrets)) {
        char pattern[] = "/tmp/zorbolt-shared-service-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) return;
        dir_ = pattern;
        const std::filesystem::path config = dir_ / "service.conf";
        std::ofstream(config) << "credential = " << secrets_.credential << "\nkey.modulus = " << secrets_.keyModulus
                              << "\nkey.delement = " << secrets_.keyDelement << "\n";
        ::chmod(config.c_str(), 0600);
        std::vector<std::string> arguments{"--listen", "127.0.0.1:0", "--data-dir", (dir_ / "data").string(),
                                           "--config", config.string()};
        if (const char* store = std::getenv("ZORBOLT_TEST_SHARED_STORE"); store != nullptr && std::string(store) == "postgres") {
            database_ = std::make_unique<pgtest::TestDatabase>();
            arguments.insert(arguments.end(), {"--db", database_->url()});
        }
        if (transport == Transport::tls) {
            const std::string key = (dir_ / "key.pem").string();
            const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1"
                                     " -addext subjectAltName=IP:127.0.0.1 -keyout '" + key + "' -out '" +
                                     certificate().string() + "' >/dev/null 2>&1";
            if (std::system(make.c_str()) != 0) return;
            arguments.insert(arguments.end(), {"--tls-cert", certificate().string(), "--tls-key", key});
            scheme_ = "https";
        }
        process_ = std::make_unique<servicetest::ServiceProcess>(
            arguments, std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"}}, dir_ / "log");
        port_ = process_->waitForPort();
    }
    ~RunningService() {
        if (process_) {
            process_->signal(SIGTERM);
            process_->waitForExit(std::chrono::seconds(10));
            process_.reset();
        }
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    RunningService(const RunningService&) = delete;
    RunningService& operator=(const RunningService&) = delete;

    bool running() const { return port_ != 0; }
    std::string url() const { return scheme_ + "://127.0.0.1:" + std::to_string(port_); }
    bool tls() const { return scheme_ == "https"; }
    // The service's own certificate, which its players trust (service.ca_file).
    std::filesystem::path certificate() const { return dir_ / "cert.pem"; }
    const ServiceSecrets& secrets() const { return secrets_; }
    std::string log() const { return process_ ? process_->log() : std::string(); }

    // Posts body to path as a game does (plain HTTP only).
    servicetest::HttpResult post(const std::string& path, const std::string& body) const {
        return servicetest::HttpClient(port_, secrets_.credential).post(path, body);
    }

private:
    ServiceSecrets secrets_;
    std::filesystem::path dir_;
    std::string scheme_ = "http";
    std::unique_ptr<pgtest::TestDatabase> database_;  // dropped after the process has ended
    std::unique_ptr<servicetest::ServiceProcess> process_;
    std::uint16_t port_ = 0;
};

// The account and score service run inside the desktop program when no service.url is set, so
// that a fresh install plays online at once: on 127.0.0.1 at a free port, with its store and mail
// outbox in its own folder of the data directory, and a credential and the two key texts made on
// first start and kept there for the player's eyes only. Its log lines join the engine's log.
// Depends on service/Service.h, EmbeddedSecrets, DesktopConfig and the engine's log.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "host/desktop/DesktopConfig.h"
#include "host/desktop/EmbeddedSecrets.h"

namespace service { class Service; }

namespace host {

class EmbeddedService {
public:
    // Starts the service on folder (DATA_DIR/service): its secrets, its SQLite store, its outbox.
    // Null with the reason in error when it cannot; nothing is left running then.
    static std::unique_ptr<EmbeddedService> start(const std::filesystem::path& folder, std::string& error);
    ~EmbeddedService();  // lets the open requests finish, then stops
    EmbeddedService(const EmbeddedService&) = delete;
    EmbeddedService& operator=(const EmbeddedService&) = delete;

    // Points the game's side at this service: the URL, the credential and the key texts.
    void configure(DesktopConfig& config) const;
    std::string url() const;

    // Hands the service's log lines (written on its own threads) to the engine's log on the
    // calling thread; the frame loop calls it, as the engine's log is the main thread's.
    void deliverLog();

private:
    struct LogQueue;
    EmbeddedService(EmbeddedSecrets secrets, std::filesystem::path outbox, std::shared_ptr<LogQueue> log,
                    std::unique_ptr<service::Service> service);

    EmbeddedSecrets secrets_;
    std::filesystem::path outbox_;
    std::shared_ptr<LogQueue> log_;
    std::unique_ptr<service::Service> service_;
};

}  // namespace host

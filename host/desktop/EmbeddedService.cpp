#include "host/desktop/EmbeddedService.h"

#include <exception>
#include <mutex>
#include <vector>

#include "engine/platform/Log.h"
#include "host/desktop/PrivateFolder.h"
#include "service/Service.h"

namespace host {
namespace {

constexpr const char* kTag = "EmbeddedService";
// One household's game: a couple of threads answer it without taking the machine.
constexpr unsigned kThreads = 2;

}  // namespace

struct EmbeddedService::LogQueue {
    std::mutex mutex;
    std::vector<std::string> lines;

    void add(const std::string& line) {
        const std::lock_guard lock(mutex);
        lines.push_back(line);
    }
    // Logs the lines waiting, on the calling thread.
    void deliver() {
        std::vector<std::string> waiting;
        {
            const std::lock_guard lock(mutex);
            waiting.swap(lines);
        }
        for (const std::string& line : waiting) engine::log(engine::LogPriority::Info, kTag, line);
    }
};

EmbeddedService::EmbeddedService(EmbeddedSecrets secrets, std::filesystem::path outbox, std::shared_ptr<LogQueue> log,
                                 std::unique_ptr<service::Service> service)
    : secrets_(std::move(secrets)), outbox_(std::move(outbox)), log_(std::move(log)), service_(std::move(service)) {}

EmbeddedService::~EmbeddedService() {
    service_->stop();
    deliverLog();
}

void EmbeddedService::deliverLog() { log_->deliver(); }

std::unique_ptr<EmbeddedService> EmbeddedService::start(const std::filesystem::path& folder, std::string& error) {
    EmbeddedSecrets secrets;
    if (!EmbeddedSecrets::loadOrMake(folder, secrets, error)) return nullptr;
    // The service makes its outbox when the first mail comes, as the process's umask has it;
    // the mails hold a new password and are the player's alone.
    if (std::string why; !preparePrivateFolder(folder / "outbox", why))
        engine::logf(engine::LogPriority::Warn, kTag, "the mail outbox: %s", why.c_str());

    service::ServiceSettings settings;
    settings.listen = "127.0.0.1:0";
    settings.dataDir = folder;
    settings.credential = secrets.credential;
    settings.keyModulus = secrets.keyModulus;
    settings.keyDelement = secrets.keyDelement;
    settings.threads = kThreads;
    // The service's lines never hold a secret; they wait for the frame loop to be logged.
    auto log = std::make_shared<LogQueue>();
    settings.log = [log](const std::string& line) { log->add(line); };
    try {
        auto running = std::make_unique<service::Service>(std::move(settings));
        const bool started = running->start(error);
        log->deliver();
        if (!started) return nullptr;
        // With no mail server configured, the service writes each mail into its outbox folder.
        return std::unique_ptr<EmbeddedService>(
            new EmbeddedService(std::move(secrets), folder / "outbox", log, std::move(running)));
    } catch (const std::exception& e) {
        // The game plays on without its service; the online screens show their failures.
        error = e.what();
        return nullptr;
    }
}

void EmbeddedService::configure(DesktopConfig& config) const {
    config.service.baseUrl = url();
    config.service.credential = secrets_.credential;
    config.keyModulus = secrets_.keyModulus;
    config.keyDelement = secrets_.keyDelement;
    config.mailFolder = outbox_;
}

std::string EmbeddedService::url() const { return "http://127.0.0.1:" + std::to_string(service_->port()); }

}  // namespace host

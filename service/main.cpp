// zorbolt-service: the account and score service as a program. Exit status 2 for bad
// settings (with the reason), 1 when it cannot start, 0 after SIGTERM or SIGINT once the
// open requests are answered; SIGHUP reopens the log file. `zorbolt-service admin …` runs
// the operator's commands instead.
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "service/Service.h"
#include "service/ServiceConfig.h"
#include "service/admin/AdminClient.h"
#include "service/log/LogFile.h"
#include "service/web/WebFiles.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (!arguments.empty() && arguments[0] == "admin") {
        std::signal(SIGPIPE, SIG_IGN);
        return service::adminMain(std::vector<std::string>(arguments.begin() + 1, arguments.end()));
    }
    service::ServiceConfig config;
    std::string error;
    if (!service::ServiceConfig::load(arguments, service::ServiceConfig::processEnvironment, config, error)) {
        std::fprintf(stderr, "zorbolt-service: %s\n%s", error.c_str(), service::ServiceConfig::usage());
        return 2;
    }
    if (config.helpAsked) {
        std::fputs(service::ServiceConfig::usage(), stdout);
        return 0;
    }
    if (!service::Service::checkSettings(config.settings, error)) {
        std::fprintf(stderr, "zorbolt-service: %s\n", error.c_str());
        return 2;
    }
    // An installed service serves the installed game's web edition unless told of another.
    if (config.settings.webRoot.empty()) config.settings.webRoot = service::web::WebFiles::installedRoot();
    for (const std::string& warning : config.warnings) std::fprintf(stderr, "zorbolt-service: warning: %s\n", warning.c_str());
    service::LogFile log(config.settings.logFile, config.settings.jsonLog);
    if (!log.open(error)) {
        std::fprintf(stderr, "zorbolt-service: %s\n", error.c_str());
        return 1;
    }
    config.settings.log = [&log](const std::string& line) { log.write(line); };
    config.settings.requestLog = [&log](const std::string& line) { log.writeGathered(line); };

    // Blocked before any thread starts, so that every thread leaves the signals to sigwait.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    // Each connection takes a descriptor: the soft limit (often 1024) is raised to the hard one,
    // and the service caps its connections to what that leaves room for.
    rlimit descriptors{};
    if (getrlimit(RLIMIT_NOFILE, &descriptors) == 0 && descriptors.rlim_cur < descriptors.rlim_max) {
        descriptors.rlim_cur = descriptors.rlim_max;
        setrlimit(RLIMIT_NOFILE, &descriptors);
    }

    service::Service running(config.settings);
    if (!running.start(error)) {
        std::fprintf(stderr, "zorbolt-service: cannot start: %s\n", error.c_str());
        return 1;
    }
    int received = 0;
    while (sigwait(&signals, &received) == 0 && received == SIGHUP) log.reopen();
    running.stop();
    return 0;
}

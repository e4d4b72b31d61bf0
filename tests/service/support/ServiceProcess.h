// The zorbolt-service program run as a child process for the tests that need a real process:
// its exit status, signals, and a SIGKILL in the middle of work. Its standard error goes to a
// file; the port it listens on is read from its "listening on" line. A process still running
// when the object goes is killed and reaped.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace servicetest {

class ServiceProcess {
public:
    // Runs the program with these arguments and only these environment variables, through the
    // launcher when one is given (say {"/usr/bin/prlimit", "--nofile=256:256", "--"}).
    ServiceProcess(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment,
                   const std::filesystem::path& logFile, const std::vector<std::string>& launcher = {});
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    // The port from the "listening on ADDR:PORT" line; 0 when the process ended or time ran out.
    std::uint16_t waitForPort(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // The exit status, -N for death by signal N, or -1000 when it still runs after timeout.
    int waitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(15));
    void signal(int number);
    std::string log() const;
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::filesystem::path logFile_;
};

}  // namespace servicetest

// The zorbolt-service program as a child process on a free loopback port, for tests and
// benchmarks that need real processes (several on one database, one killed mid-stream). Unlike
// the service tests' ServiceProcess, it picks the port itself, so the request log can go to
// /dev/null (in the benchmark a line per request would dominate), and it gives its pid for
// processor-time accounting. POSIX sockets and processes only.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace servicetest {

inline sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

inline bool listening(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = loopback(port);
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

inline int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

struct ServiceSetup {
    std::string program;  // the zorbolt-service binary
    std::string db;
    std::filesystem::path dataDir;
    std::string credential;
    std::string keyModulus;
    std::string keyDelement;
    std::filesystem::path log = "/dev/null";  // where its request log goes
    bool dbFromEnvironment = false;           // ZORBOLT_SERVICE_DB instead of --db
    std::vector<std::pair<std::string, std::string>> environment;  // more settings, as ZORBOLT_SERVICE_* variables
};

// Started by the constructor (running() tells whether it listens); SIGTERM and a wait when it
// goes, unless kill() ended it first.
class ServiceOnDatabase {
public:
    explicit ServiceOnDatabase(const ServiceSetup& setup) : port_(freePort()) {
        std::filesystem::create_directories(setup.dataDir);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setenv("ZORBOLT_SERVICE_CREDENTIAL", setup.credential.c_str(), 1);
            ::setenv("ZORBOLT_SERVICE_KEY_MODULUS", setup.keyModulus.c_str(), 1);
            ::setenv("ZORBOLT_SERVICE_KEY_DELEMENT", setup.keyDelement.c_str(), 1);
            for (const auto& [name, value] : setup.environment) ::setenv(name.c_str(), value.c_str(), 1);
            if (std::freopen(setup.log.c_str(), "a", stderr) == nullptr) std::_Exit(126);
            const std::string listen = "127.0.0.1:" + std::to_string(port_);
            if (setup.dbFromEnvironment) {
                ::setenv("ZORBOLT_SERVICE_DB", setup.db.c_str(), 1);
                ::execl(setup.program.c_str(), "zorbolt-service", "--listen", listen.c_str(), "--data-dir",
                        setup.dataDir.c_str(), static_cast<char*>(nullptr));
            } else {
                ::execl(setup.program.c_str(), "zorbolt-service", "--listen", listen.c_str(), "--db", setup.db.c_str(),
                        "--data-dir", setup.dataDir.c_str(), static_cast<char*>(nullptr));
            }
            std::_Exit(127);
        }
        for (int i = 0; i < 600 && !listening(port_); ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        running_ = listening(port_);
    }
    ~ServiceOnDatabase() { kill(SIGTERM); }
    ServiceOnDatabase(const ServiceOnDatabase&) = delete;
    ServiceOnDatabase& operator=(const ServiceOnDatabase&) = delete;

    bool running() const { return running_; }
    int port() const { return port_; }
    pid_t pid() const { return pid_; }

    // Sends the signal and waits for the process to end.
    void kill(int signal) {
        if (pid_ <= 0) return;
        ::kill(pid_, signal);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        running_ = false;
    }

private:
    int port_;
    pid_t pid_ = -1;
    bool running_ = false;
};

}  // namespace servicetest

// What the service benchmarks drive and measure with, none of it the project's own code: wrk
// (Debian's) running a Lua script of this folder against a port, nginx answering one fixed body
// as the floor of the HTTP path (started with a configuration of its own in a temporary folder),
// a process's processor time, and the machine's load. Depends on POSIX only.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace benchtools {

struct WrkFigures {
    double rps = 0;
    double p50ms = 0;
    double p99ms = 0;
    long requests = 0;
    long failed = 0;  // answers without "status":"success"
    long errors = 0;  // connections that broke or timed out
    bool ran = false;
};

inline bool onPath(const char* program) {
    const std::string probe = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(probe.c_str()) == 0;
}

// A wrk run started now; figures() waits for it.
class WrkRun {
public:
    // threads 0: one per connection, at most 8 (wrk's threads run on this machine too).
    WrkRun(std::uint16_t port, int connections, std::chrono::seconds time, const std::filesystem::path& script,
           const std::vector<std::string>& args, int threads = 0) {
        if (threads <= 0) threads = std::clamp(connections, 1, 8);
        std::string command = "wrk --latency -t" + std::to_string(threads) + " -c" + std::to_string(connections) + " -d" +
                              std::to_string(time.count()) + "s -s '" + script.string() + "' http://127.0.0.1:" +
                              std::to_string(port) + "/ --";
        for (const std::string& arg : args) command += " '" + arg + "'";
        pipe_ = ::popen(command.c_str(), "r");
    }
    ~WrkRun() { figures(); }
    WrkRun(const WrkRun&) = delete;
    WrkRun& operator=(const WrkRun&) = delete;

    WrkFigures figures() {
        if (pipe_ == nullptr) return figures_;
        char line[512];
        while (std::fgets(line, sizeof line, pipe_) != nullptr) {
            long requests = 0, p50 = 0, p99 = 0, failed = 0, errors = 0;
            double seconds = 0;
            if (std::sscanf(line, "ZORBOLT requests=%ld seconds=%lf p50_us=%ld p99_us=%ld failed=%ld errors=%ld", &requests,
                            &seconds, &p50, &p99, &failed, &errors) == 6) {
                figures_ = {seconds > 0 ? static_cast<double>(requests) / seconds : 0, p50 / 1000.0, p99 / 1000.0,
                            requests, failed, errors, true};
            }
        }
        ::pclose(pipe_);
        pipe_ = nullptr;
        return figures_;
    }

private:
    FILE* pipe_ = nullptr;
    WrkFigures figures_;
};

// A port nobody listens on now (nginx takes no port 0).
inline std::uint16_t freePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(s);
    return ntohs(address.sin_port);
}

inline bool answers(std::uint16_t port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool connected = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(s);
    return connected;
}

// nginx on loopback answering every request with body, its access log on and buffered as the
// service's request log is,
// with workers worker processes. running() is false when nginx is not installed or did not start.
class NginxFloor {
public:
    NginxFloor(const std::filesystem::path& dir, unsigned workers, const std::string& body) : dir_(dir) {
        if (!onPath("nginx")) return;
        std::filesystem::create_directories(dir_ / "logs");
        port_ = freePort();
        std::ofstream(dir_ / "nginx.conf")
            << "worker_processes " << workers << ";\nerror_log " << (dir_ / "logs/error.log").string()
            << ";\npid " << (dir_ / "nginx.pid").string() << ";\nevents { worker_connections 1024; }\n"
            // Buffered as the service's request log is: whole lines within 100 ms.
            << "http {\n  access_log " << (dir_ / "logs/access.log").string() << " combined buffer=32k flush=100ms;\n"
            << "  client_body_temp_path " << dir_.string() << "/body;\n  keepalive_requests 100000000;\n"
            << "  server {\n    listen 127.0.0.1:" << port_ << ";\n    location / {\n"
            << "      default_type application/json;\n      add_header Cache-Control no-store;\n"
            << "      return 200 '" << body << "';\n    }\n  }\n}\n";
        const std::string conf = (dir_ / "nginx.conf").string();
        const std::string prefix = dir_.string() + "/";
        std::vector<std::string> texts{"nginx", "-p", prefix, "-c", conf, "-g", "daemon off;"};
        std::vector<char*> argv;
        for (std::string& text : texts) argv.push_back(text.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string log = (dir_ / "logs/stderr.log").string();
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (posix_spawnp(&pid_, "nginx", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        for (int i = 0; i < 200 && pid_ > 0 && !answers(port_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (pid_ > 0 && !answers(port_)) stop();
    }
    ~NginxFloor() { stop(); }
    NginxFloor(const NginxFloor&) = delete;
    NginxFloor& operator=(const NginxFloor&) = delete;

    bool running() const { return pid_ > 0; }
    std::uint16_t port() const { return port_; }

private:
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGQUIT);  // graceful: the master ends its workers
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    std::filesystem::path dir_;
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
};

// User and system processor seconds a process has used so far.
inline double processorSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14 || i == 15) ticks += std::stod(field);
    }
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// A process's resident memory in MB, from /proc (0 once it is gone).
inline double residentMegabytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024;
    return 0;
}

// The one-minute load average, to print beside every figure.
inline double loadAverage() {
    double load = 0;
    std::ifstream("/proc/loadavg") >> load;
    return load;
}

}  // namespace benchtools

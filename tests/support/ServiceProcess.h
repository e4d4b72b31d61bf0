// A `zorbolt-service` of the test's own: started on 127.0.0.1 at a free port with a fresh folder,
// a config file (0600) holding a credential and key texts, stopped with SIGTERM when the object
// goes (also when the test fails), killed if it does not stop. It can also be spoken to
// directly, as another player's game would. For the tests of games sharing one service.
// Depends on libcurl, RapidJSON and POSIX processes.
#pragma once

#include <curl/curl.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

struct ServiceSecrets {
    std::string credential;
    std::string keyModulus;
    std::string keyDelement;
};

class ServiceProcess {
public:
    explicit ServiceProcess(ServiceSecrets secrets) : secrets_(std::move(secrets)) {
        char pattern[] = "/tmp/zorbolt-service-test-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) return;
        dir_ = pattern;
        const std::string config = (dir_ / "service.conf").string();
        {
            std::ofstream out(config);
            out << "credential = " << secrets_.credential << "\nkey.modulus = " << secrets_.keyModulus
                << "\nkey.delement = " << secrets_.keyDelement << "\n";
        }
        ::chmod(config.c_str(), 0600);
        const std::string data = (dir_ / "data").string();
        const std::string log = (dir_ / "log").string();
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd >= 0) ::dup2(fd, STDERR_FILENO);
            ::execl(ZORBOLT_SERVICE_PROGRAM, "zorbolt-service", "--listen", "127.0.0.1:0", "--data-dir", data.c_str(),
                    "--config", config.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // The service says where it listens once it does.
        const std::regex listening("listening on 127\\.0\\.0\\.1:([0-9]+)");
        for (int i = 0; i < 200 && pid_ > 0 && port_ == 0; ++i) {
            std::smatch match;
            const std::string text = this->log();
            if (std::regex_search(text, match, listening)) port_ = std::stoi(match[1]);
            else std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~ServiceProcess() {
        stop();
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    bool running() const { return port_ != 0; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    const ServiceSecrets& secrets() const { return secrets_; }
    std::string log() const {
        std::ifstream in(dir_ / "log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // SIGTERM, then SIGKILL if it has not ended within ten seconds. The exit status, or -1.
    int stop() {
        if (pid_ <= 0) return -1;
        ::kill(pid_, SIGTERM);
        int status = 0;
        pid_t ended = 0;
        for (int i = 0; i < 200 && (ended = ::waitpid(pid_, &status, WNOHANG)) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (ended == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
        pid_ = -1;
        port_ = 0;
        return ended > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Posts body to path as a game does; the reply body ("" when the exchange failed).
    std::string post(const std::string& path, const std::string& body) const {
        CURL* easy = curl_easy_init();
        if (easy == nullptr) return {};
        std::string reply;
        const std::string auth = "ZentuAuth: Basic " + secrets_.credential;
        curl_slist* headers = curl_slist_append(nullptr, auth.c_str());
        headers = curl_slist_append(headers, "Content-Type: application/json");
        const std::string target = url() + path;
        curl_easy_setopt(easy, CURLOPT_URL, target.c_str());
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(easy, CURLOPT_TIMEOUT, 10L);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &ServiceProcess::append);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &reply);
        const bool ok = curl_easy_perform(easy) == CURLE_OK;
        curl_slist_free_all(headers);
        curl_easy_cleanup(easy);
        return ok ? reply : std::string();
    }

private:
    static size_t append(char* data, size_t size, size_t count, void* out) {
        static_cast<std::string*>(out)->append(data, size * count);
        return size * count;
    }

    ServiceSecrets secrets_;
    std::filesystem::path dir_;
    pid_t pid_ = -1;
    int port_ = 0;
};

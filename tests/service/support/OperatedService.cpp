/*
 * Starts the service on two ports the system picks, learns them by searching its log, and runs
 * admin commands as separate processes with the same environment. The constructor has to find the
 * port before client() is of use, since client() speaks to port_. Admin runs take their input from
 * files in folder_ and leave their output and errors there too. The destructor asks the service to
 * end and gives it time to do so.
 */
#include "support/OperatedService.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "support/TestSetup.h"

namespace servicetest {
namespace {

std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

OperatedService::OperatedService(std::filesystem::path folder, std::string storeUrl, std::vector<std::string> extraArguments,
                                 std::filesystem::path logFile)
    : folder_(std::move(folder)), storeUrl_(std::move(storeUrl)) {
    // Made before the child starts, because opening the log file there does not create missing
    // folders.
    std::filesystem::create_directories(folder_);
    std::vector<std::string> arguments{"--listen", "127.0.0.1:0", "--metrics-listen", "127.0.0.1:0"};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    process_ = std::make_unique<ServiceProcess>(arguments, environment(), folder_ / "service.log");
    if (logFile.empty()) {
        port_ = process_->waitForPort();
        // From here on logFile names the log to search, so the metrics pattern below reads the
        // right file in both cases.
        logFile = folder_ / "service.log";
    }
    // Excluding the newline keeps the address part on the line where the match began, so a number
    // from a later line is not taken for the port.
    const std::regex listening("listening on [^ \\n]*:([0-9]+) ");
    const std::regex metrics("metrics on [^ \\n\"]*:([0-9]+)");
    std::smatch found;
    // Up to 500 looks 20 ms apart, about 10 seconds, and none when waitForPort already gave a
    // port. If no line turns up, port_ stays 0 and running() is false.
    for (int i = 0; i < 500 && port_ == 0; ++i) {
        const std::string text = readAll(logFile);
        if (std::regex_search(text, found, listening)) port_ = static_cast<std::uint16_t>(std::stoi(found[1]));
        else std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::string text = readAll(logFile);
    if (std::regex_search(text, found, metrics)) metricsPort_ = static_cast<std::uint16_t>(std::stoi(found[1]));
}

OperatedService::~OperatedService() {
    if (!process_) return;
    process_->signal(SIGTERM);
    // If this wait runs out, the ServiceProcess destructor kills the process.
    process_->waitForExit();
}

std::map<std::string, std::string> OperatedService::environment() const {
    return {{"ZORBOLT_SERVICE_CREDENTIAL", kCredential}, {"ZORBOLT_SERVICE_KEY_MODULUS", kModulus},
            {"ZORBOLT_SERVICE_KEY_DELEMENT", kDelement}, {"ZORBOLT_SERVICE_DATA_DIR", dataDir().string()},
            {"ZORBOLT_SERVICE_DB", storeUrl_},           {"PATH", "/usr/bin:/bin"}};
}

HttpClient OperatedService::client() const { return HttpClient(port_, kCredential); }

HttpResult OperatedService::get(std::uint16_t port, const std::string& path) {
    namespace http = boost::beast::http;
    http::request<http::string_body> request{http::verb::get, path, 11};
    request.set(http::field::host, "127.0.0.1");
    HttpClient client(port);
    return client.exchange(request);
}

AdminRun OperatedService::admin(const std::vector<std::string>& arguments, const std::string& input) const {
    // Counted across all objects in the test program, so runs do not overwrite each other's files:
    // the first uses admin1.in, admin1.out and admin1.err.
    static int runs = 0;
    const std::string name = "admin" + std::to_string(++runs);
    const std::filesystem::path in = folder_ / (name + ".in");
    const std::filesystem::path out = folder_ / (name + ".out");
    const std::filesystem::path err = folder_ / (name + ".err");
    // The temporary stream closes at the end of this statement, so the input is in the file before
    // the child opens it.
    std::ofstream(in, std::ios::binary) << input;
    std::vector<std::string> texts{ZORBOLT_SERVICE_PROGRAM, "admin"};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers lead into texts, which must stay unchanged until the spawn.
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables;
    for (const auto& [key, value] : environment()) variables.push_back(key + "=" + value);
    std::vector<char*> envp;
    for (std::string& text : variables) envp.push_back(text.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    AdminRun run;
    const bool spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // run.status keeps its -1 when the spawn fails or a signal ends the command.
    if (spawned && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    run.out = readAll(out);
    run.err = readAll(err);
    return run;
}

}  // namespace servicetest

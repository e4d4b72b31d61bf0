/*
 * Spawns the program, follows it through its log file and reaps it once it has ended. The methods
 * share pid_, which is positive while there is a child to signal or wait for, and -1 when the
 * spawn failed or a wait has reaped the child. Resetting it on reaping matters because the system
 * may give the same number to another process.
 */
#include "support/ServiceProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace servicetest {

ServiceProcess::ServiceProcess(const std::vector<std::string>& arguments,
                               const std::map<std::string, std::string>& environment, const std::filesystem::path& logFile,
                               const std::vector<std::string>& launcher)
    : logFile_(logFile) {
    // The launcher's first entry becomes argv[0] when there is one, otherwise the program does.
    // posix_spawn does not search PATH, so that entry has to be a path.
    std::vector<std::string> argumentTexts = launcher;
    argumentTexts.push_back(ZORBOLT_SERVICE_PROGRAM);
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : argumentTexts) argv.push_back(text.data());
    argv.push_back(nullptr);
    std::vector<std::string> environmentTexts;
    for (const auto& [name, value] : environment) environmentTexts.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& text : environmentTexts) envp.push_back(text.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Appending keeps the lines of an earlier process that wrote to the same file.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // Has to follow the open above, as it copies that descriptor.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
}

ServiceProcess::~ServiceProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
}

std::string ServiceProcess::log() const {
    std::ifstream in(logFile_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::uint16_t ServiceProcess::waitForPort(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const std::regex listening("listening on [^ ]*:([0-9]+) ");
    while (std::chrono::steady_clock::now() < deadline && pid_ > 0) {
        std::smatch found;
        const std::string text = log();
        if (std::regex_search(text, found, listening)) return static_cast<std::uint16_t>(std::stoi(found[1]));
        int status = 0;
        // A child that ended early gives 0 at once instead of after the whole timeout. Its status
        // is used up here, so a later waitForExit returns -1000.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
}

int ServiceProcess::waitForExit(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) return -1000;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // pid_ stays set, so the caller can wait again and the destructor still kills the child.
    return -1000;
}

void ServiceProcess::signal(int number) {
    if (pid_ > 0) ::kill(pid_, number);
}

}  // namespace servicetest

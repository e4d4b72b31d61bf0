// The running service's admin socket: a Unix socket in the data directory that only the
// service's own user can open (mode 0600, and the peer's user checked), through which
// `zorbolt-service admin` has the process that holds the store carry a command out, so that its
// boards in memory and its hold on an SQLite file stay its own. One command at a time, on a
// thread of its own. The wire: the argument count on a line, each argument ended by NUL, then
// import's records until the client shuts its side; back come frames of a kind byte ('o' the
// result, 'e' errors, 'x' the exit status), a 4-byte length and the bytes. POSIX sockets only.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <istream>
#include <string>
#include <thread>
#include <vector>

#include "service/admin/AdminCommands.h"

namespace service {

class AdminSocket {
public:
    // Carries out one command: io's out, err and readLine lead to the client; the caller adds
    // log and now.
    using Serve = std::function<int(const std::vector<std::string>& arguments, AdminIo& io)>;

    AdminSocket(std::filesystem::path path, Serve serve);
    ~AdminSocket();  // stops and removes the socket file
    AdminSocket(const AdminSocket&) = delete;
    AdminSocket& operator=(const AdminSocket&) = delete;

    // False with the reason when the socket cannot be made (a path too long, another process
    // answering on it).
    bool start(std::string& error);

private:
    void run();
    void serveOne(int client);

    const std::filesystem::path path_;
    const Serve serve_;
    int listener_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// What the client does with a frame: 'o' result bytes, 'e' error bytes.
using AdminOutput = std::function<void(char kind, const std::string& bytes)>;

enum class AdminCall { done, noService, broken };
// Sends the arguments (and input, when given, to its end) to the service at path and passes its
// output on; status is the command's exit status when done. noService: nothing answers there.
AdminCall callAdminSocket(const std::filesystem::path& path, const std::vector<std::string>& arguments,
                          std::istream* input, const AdminOutput& output, int& status);

}  // namespace service

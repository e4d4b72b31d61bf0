// `zorbolt-service admin COMMAND …`: the operator's commands, read from the command line and
// carried out on a store, wherever that runs (in the running service behind its admin socket,
// or in the admin process itself when no service holds the store). Each prints its result,
// writes one log line for what it changed, and exits 0 (done), 1 (failed) or 2 (bad use).
// Depends on the store, the ban subjects and the store transfer.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "service/store/Store.h"

namespace service {

inline constexpr int kAdminDone = 0;
inline constexpr int kAdminFailed = 1;
inline constexpr int kAdminBadUse = 2;

struct AdminRequest {
    std::string command;
    std::vector<std::string> operands;
    std::string until;  // ban --until, as given
    bool help = false;  // --help: the command's help, nothing run
};

// False with the reason for an unknown command, a wrong number of operands or a bad value.
bool parseAdmin(const std::vector<std::string>& arguments, AdminRequest& out, std::string& error);
// The list of commands, or one command's help.
std::string adminUsage();
std::string adminHelp(const std::string& command);

// The file operand of export, import (both read or written by whoever runs the command line)
// and backup (written by whoever holds the store); "" when none.
std::string fileOperand(const AdminRequest& request);

struct AdminIo {
    std::function<void(const std::string&)> out;  // the result
    std::function<void(const std::string&)> err;  // why it failed
    std::function<bool(std::string& line)> readLine;  // import's records
    std::function<void(const std::string&)> log;  // the one line of what changed
    UnixTime now = 0;
};

int runAdmin(const AdminRequest& request, Store& store, const AdminIo& io);

}  // namespace service

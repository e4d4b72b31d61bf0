// `zorbolt-service admin …` as a program: reads the store's settings as the service does, checks
// the command's use, and has it carried out by the running service through its admin socket
// (SQLite, whose file the service holds) or on the store itself (PostgreSQL, or no service
// running). Export and import files are the caller's to write and read. Depends on the settings,
// the store, the admin commands and socket, and the log.
#pragma once

#include <string>
#include <vector>

namespace service {

// The arguments after "admin"; the exit status.
int adminMain(const std::vector<std::string>& arguments);

}  // namespace service

// A folder of the player's alone (0700): the files directory, the embedded service's folder and
// its mail outbox hold what other users of the machine must not read. Depends on the standard
// library.
#pragma once

#include <filesystem>
#include <string>

namespace host {

// Makes the folder (and its parents) when missing and narrows it to 0700 when it is wider;
// false with the reason in error when it cannot be made, is not a folder or cannot be narrowed.
bool preparePrivateFolder(const std::filesystem::path& folder, std::string& error);

}  // namespace host

// The SQLite store's claim on its file: refused when it is empty (a damaged or truncated store
// must not pass for a new one), made for the owner only when new, named in a notice when others
// may read it, and locked by the file itself (its device and inode), so that a second service
// reaching it through a symbolic or hard link is refused too. POSIX only.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "service/store/Store.h"

namespace service::sqlite {

// The locked descriptor of the database file, to be closed after every connection to it.
// notices gets what is worth a log line.
Result<int> claimFile(const std::filesystem::path& path, std::vector<std::string>& notices);

}  // namespace service::sqlite

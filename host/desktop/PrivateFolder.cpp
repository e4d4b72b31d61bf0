/*
 * Creates a folder with its missing parents and takes group and other access away from the folder
 * itself, reporting trouble as text instead of throwing.
 */
#include "host/desktop/PrivateFolder.h"

#include <system_error>

namespace host {

bool preparePrivateFolder(const std::filesystem::path& folder, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(folder, ec);
    // Does not follow a link, so a symlink at this path is refused even when it points to a
    // directory.
    const fs::file_status status = fs::symlink_status(folder, ec);
    if (ec || !fs::is_directory(status)) {
        error = "cannot make the folder " + folder.string() + (ec ? ": " + ec.message() : ": not a folder");
        return false;
    }
    if ((status.permissions() & (fs::perms::group_all | fs::perms::others_all)) != fs::perms::none) {
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
        if (ec) {
            error = "cannot make the folder " + folder.string() + " private: " + ec.message();
            return false;
        }
    }
    return true;
}

}  // namespace host

// Writing files that hold secrets: created 0600 so that no one else can ever read them, written
// in full (a signal or a short write does not cut them short) and synced before they count.
// Used by the sealed credential's key, the embedded service's secrets and the mail outbox.
// Depends on POSIX only.
#pragma once

#include <string>
#include <string_view>

namespace core {

// Every byte to fd, again after a signal; 0, or the errno of the failure (ENOSPC when the
// system takes nothing).
int writeAll(int fd, std::string_view bytes);

// A new private file at path, which must not exist yet (errno EEXIST then). On failure none is
// left and error says why.
bool writeNewPrivateFile(const std::string& path, std::string_view bytes, std::string& error);

// A private file at path in one step: written in full under a unique name beside it, then
// renamed over whatever was there.
bool replacePrivateFile(const std::string& path, std::string_view bytes, std::string& error);

}  // namespace core

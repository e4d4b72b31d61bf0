// The player's data directory as one running copy of the program holds it: private to the
// player (the folder 0700, what lies in it 0600, tightened where an earlier version left them
// open) and held with a lock on its "zorbolt.lock" file, so that two copies never write over
// each other's records. Depends on POSIX (flock) and the standard library.
#pragma once

#include <memory>
#include <string>

namespace host {

class DataDir {
public:
    // Makes the folder when missing and takes the lock (none is needed on a folder that cannot
    // be written to); null with the reason in error when the folder cannot be used or another
    // copy holds the lock.
    static std::unique_ptr<DataDir> claim(const std::string& path, std::string& error);
    ~DataDir();
    DataDir(const DataDir&) = delete;
    DataDir& operator=(const DataDir&) = delete;

private:
    explicit DataDir(int lockFd) : lockFd_(lockFd) {}
    int lockFd_;  // -1 for a folder this copy cannot write to
};

}  // namespace host

// The settings store's file formats behind one interface: SQLite (the desktop's) and a file
// of checksummed lines (the browser's, whose download has no room for SQLite). The store keeps
// the values and the frame's writes; a format only reads them all and commits a frame.
// Depends on the store's value type only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/SettingsStore.h"

namespace engine::settings {

using Value = SettingsStore::Value;
using Values = std::map<std::string, Value>;

// Why opening a file failed: a damaged file is moved aside, anything else leaves it alone.
enum class OpenFailure { None, Damaged, Other };

class File {
public:
    virtual ~File() = default;
    // Opens (creating when needed) the file and reads every value it holds into values, each
    // with the type it was written with. Logs what fails. On Other the values read so far
    // stay, in memory only.
    virtual OpenFailure open(const std::string& path, Values& values) = 0;
    // Puts a frame's writes (changed) in the file wholly or not at all; all is every value
    // the store holds, changed ones included. On failure, reason says why.
    virtual bool commit(const Values& changed, const Values& all, std::string& reason) = 0;
    virtual void close() = 0;
    // The names beside the file that belong to it ("-journal"), moved aside with it.
    virtual std::vector<std::string> companions() const = 0;
};

std::unique_ptr<File> makeFile(SettingsStore::Format format);
std::unique_ptr<File> makeLineFile();
#ifndef __EMSCRIPTEN__
std::unique_ptr<File> makeSqliteFile();
#endif

// Keeps a damaged file (and its companions) under a new name, so nothing is deleted and a
// fresh store can take the old name. False, logged, when it cannot.
bool keepAside(const std::string& path, const std::vector<std::string>& companions);

// The name a value's type has in a file.
const char* typeName(const Value& value);

}  // namespace engine::settings

// The SQL of the operator's work on the SQLite store, as functions of one connection: the
// store wraps them in its reads and writes and keeps its boards in memory in step. Depends on
// the SQLite layer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "service/store/SqliteConnection.h"

namespace service::sqlite {

Result<Done> ping(Connection& c);
Result<std::string> deviceKeyOf(Connection& c, const std::string& devicePublicId);
Result<Done> addBan(Connection& c, const Ban& ban);
Result<Done> liftBan(Connection& c, const std::string& subject);
Result<std::vector<Ban>> bans(Connection& c);
Result<bool> empty(Connection& c);
// Copies source's database, consistent, into a file of its own at path (made 0600, written
// beside it and renamed over it, so a copy is never half a file).
Result<Done> backup(Connection& source, const std::string& path);

Result<std::vector<RankedDevice>> rankedDevices(Connection& c, const std::string& game, BoardKind kind,
                                                UnixTime periodStart, int count);

// The devices whose scores go, by their row ids, and how many score posts that takes.
struct DeviceRows {
    std::vector<std::int64_t> ids;
    std::vector<std::string> keys;
    std::int64_t scores = 0;
};

// Deletes the device's scores and its all-time best.
Result<DeviceRows> removeScores(Connection& c, const std::string& devicePublicId);
// Deletes the account, its devices, their scores and bans, and its limit attempts.
Result<DeviceRows> deleteAccount(Connection& c, const std::string& uid);
// In one read transaction of c.
Result<Done> exportAll(Connection& c, const StoreSink& sink);

}  // namespace service::sqlite

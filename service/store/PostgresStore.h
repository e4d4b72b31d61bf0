// The store on a PostgreSQL server, for many players and several service processes sharing
// one database: a pool of connections, prepared statements with bound values only, all state in
// the database, so a request may land on any process; the boards are read from a copy in each
// process that every process's changes keep up to date (PostgresBoards), and what the operator
// changes is told to every process on the database's notification channel.
// Depends on the libpq layer, the schema and PostgresBoards.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "service/store/Store.h"

namespace service {

class PostgresStore final : public Store {
public:
    // Connects to a libpq URL ("postgresql://user@host/db", "postgresql:///db?host=/socket/dir")
    // and brings the schema to the current version. Null with the reason in error.
    static std::unique_ptr<PostgresStore> open(const std::string& url, std::string& error);
    ~PostgresStore() override;

    int schemaVersion() override;
    Result<Done> addDevice(const NewDevice& device) override;
    Result<Done> postScore(const ScorePost& post) override;
    Result<Done> linkDevice(const std::string& game, const std::string& deviceKey,
                            const std::string& privateId) override;
    Result<std::string> latestBackup(const std::string& game, const std::string& privateId) override;
    Result<Board> board(const BoardQuery& query) override;
    Result<Done> addAccount(const NewAccount& account) override;
    Result<Account> accountByUid(const std::string& uid) override;
    Result<Account> accountByPrivateId(const std::string& privateId) override;
    Result<Account> accountByEmail(const std::string& email) override;
    Result<Done> updateProfile(const std::string& privateId, const ProfileUpdate& update) override;
    Result<Done> setPasswords(const std::string& privateId, const std::string& passHash,
                              const std::string& resetHash, UnixTime resetExpires) override;
    Result<bool> takeAttempts(const std::vector<Limit>& limits, UnixTime at) override;
    Result<Done> returnAttempt(const std::string& subject, UnixTime at) override;
    Result<Done> clearAttempts(const std::string& subject) override;
    std::vector<std::string> notices() override;
    Result<Done> ping() override;
    Result<std::vector<RankedDevice>> rankedDevices(const std::string& game, BoardKind kind, UnixTime periodStart,
                                                    int count) override;
    Result<Removed> removeScores(const std::string& devicePublicId) override;
    Result<std::string> deviceKeyOf(const std::string& devicePublicId) override;
    Result<Done> addBan(const Ban& ban) override;
    Result<Done> liftBan(const std::string& subject) override;
    Result<std::vector<Ban>> bans() override;
    Result<Removed> deleteAccount(const std::string& uid) override;
    Result<Done> exportAll(const StoreSink& sink) override;
    Result<bool> empty() override;
    Result<std::vector<BoardSize>> boardSizes(UnixTime dayStart, UnixTime weekStart) override;
    Result<Done> backupTo(const std::string& path) override;
    void watchChanges(std::function<void(const std::string& what)> changed) override;

private:
    struct Impl;
    explicit PostgresStore(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace service

// The store in one SQLite file: WAL, so that readers never wait for the writer; one writer
// connection on a thread of its own, to which every write is handed and which commits the
// writes that queued meanwhile together (SQLite takes one writer at a time anyway), answering
// each once its batch is in; a pool of reader connections; the boards in memory; and a schema
// whose version is kept in the file and upgraded in place. Depends on SQLite3.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "service/store/Store.h"

namespace service {

class SqliteStore final : public Store {
public:
    // Opens or creates the file and brings its schema to the current version.
    static std::unique_ptr<SqliteStore> open(const std::filesystem::path& path, std::string& error);
    ~SqliteStore() override;

    int schemaVersion() override;
    Result<Done> addDevice(const NewDevice& device) override;
    Result<Done> postScore(const ScorePost& post) override;
    void postScoreThen(ScorePost post, std::function<void(Result<Done>)> then) override;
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
    void watchCommits(std::function<void(double seconds, std::size_t writes)> committed) override;
    void answerAround(std::function<void(std::function<void()> answerAll)> around) override;

    // The version this build writes; a file of a newer version is refused.
    static constexpr int kSchemaVersion = 4;

    struct Impl;

private:
    explicit SqliteStore(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace service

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
    void postScoreThen(const ScorePost& post, std::function<void(Result<Done>)> then) override;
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

    // The version this build writes; a file of a newer version is refused.
    static constexpr int kSchemaVersion = 2;

    struct Impl;

private:
    explicit SqliteStore(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace service

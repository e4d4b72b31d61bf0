// `zorbolt-service admin …` beside the running program: what each command changes shows in
// the HTTP answers at once, in every process on a shared database; bad use exits 2; a deleted
// player leaves no text of theirs in the SQLite file; an export from SQLite imported into
// PostgreSQL answers the same; a backup of a running SQLite store is a working copy.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "protocol/Endpoints.h"
#include "support/GameRequests.h"
#include "support/OperatedService.h"
#include "support/TestSetup.h"
#include "support/TestStores.h"

namespace servicetest {
namespace {

namespace endpoints = protocol::endpoints;

// The players a test sets up, as the game speaks to one process.
class Player {
public:
    // The client is built before the body runs, so it can already ask for the device key here.
    // Each Player is thus a device of its own, bound for good to the process it was made with.
    explicit Player(const OperatedService& service) : client_(service.port(), kCredential) {
        did = client_.post(endpoints::devkey.path, devkeyBody()).text("devid");
    }
    HttpResult backup(const std::string& name, double score, const std::string& data = "", const std::string& city = "Lyon") {
        return client_.post(endpoints::backup.path, backupBody(did, name, score, data, city));
    }
    std::string did;

private:
    HttpClient client_;
};

std::string restoreBody(const std::string& pid) { return RequestJson().text("game", kGame).text("pid", pid).str(); }
// Ties a device to the account behind the pid; deleting that account then takes the device and its
// scores along.
std::string activateBody(const std::string& did, const std::string& pid) {
    return RequestJson().text("game", kGame).text("did", did).text("pid", pid).str();
}

// The names on a board as one process answers it, best first.
std::vector<std::string> namesOnBoard(HttpClient& client, const std::string& did) {
    // An answer without a list comes back as a single name holding the whole body in brackets. It
    // cannot equal an expected board, and the comparison fails instead of the parsing.
    rapidjson::Document reply;
    const HttpResult board = client.post(endpoints::topscores.path, topscoresBody("all", did, 1));
    reply.Parse(board.body.c_str());
    std::vector<std::string> names;
    if (!reply.IsObject() || !reply.HasMember("list")) return {"(" + board.body + ")"};
    for (const auto& entry : reply["list"].GetArray()) names.emplace_back(entry["name"].GetString());
    return names;
}

// Waits for a change to reach a process that hears of it by notification; at once elsewhere.
template <typename Check>
bool eventually(Check check) {
    // Waits up to 250 times 20 milliseconds, about five seconds plus the time the checks take, and
    // tries once more after the last pause. The check may run many times, so any request in it
    // must bear repeating.
    for (int i = 0; i < 250; ++i) {
        if (check()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return check();
}

// Tab-separated rows of top's output, without its header.
std::vector<std::vector<std::string>> rows(const std::string& text) {
    // The first line read is thrown away as the header. An empty cell in the middle of a row is
    // kept, but one at the very end is dropped: "a", tab, "b", tab gives two cells, so a high
    // index needs a row that is filled that far.
    std::vector<std::vector<std::string>> table;
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        std::vector<std::string> cells;
        std::istringstream fields(line);
        for (std::string cell; std::getline(fields, cell, '\t');) cells.push_back(cell);
        table.push_back(cells);
    }
    return table;
}

// Reads the bytes unchanged, as both the search through a database file and the comparison of
// exports need. A missing file gives an empty string.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Throws when the name is not listed, so a test that needs a particular store fails loudly instead
// of passing without it.
const TestStore& store(const std::string& name) {
    for (const TestStore& known : testStores()) {
        if (known.name == name) return known;
    }
    throw std::runtime_error("no test store " + name);
}

class AdminTest : public ::testing::TestWithParam<TestStore> {
protected:
    void SetUp() override { url_ = GetParam().makeUrl(temp_.path()); }
    // SQLite serves one process per file; PostgreSQL two, as behind a load balancer.
    void startProcesses() {
        // The processes share one database address but get a directory each.
        const int count = GetParam().name == "postgres" ? 2 : 1;
        for (int i = 0; i < count; ++i) {
            processes_.push_back(std::make_unique<OperatedService>(temp_.path() / ("process" + std::to_string(i)), url_));
            ASSERT_TRUE(processes_.back()->running()) << processes_.back()->log();
        }
    }
    // Commands always run beside the first process. A second one can learn of a change only
    // through the shared database, which is what the loops over the processes put to the test.
    AdminRun admin(const std::vector<std::string>& arguments, const std::string& input = {}) {
        return processes_.front()->admin(arguments, input);
    }
    // The service's log and the admin's errors: where each command's one line went.
    std::size_t loggedLines(const std::string& text, const AdminRun& run) const {
        // Counts over both texts together, so an expected 1 means that the line was written once
        // in all, whichever of the two places it went to.
        std::size_t count = 0;
        std::istringstream lines(processes_.front()->log() + run.err);
        for (std::string line; std::getline(lines, line);) count += line.find(text) != std::string::npos;
        return count;
    }

    // Declared first and so destroyed last: the directory outlives the services that keep their
    // files in it.
    TempDir temp_;
    std::string url_;
    std::vector<std::unique_ptr<OperatedService>> processes_;
};

TEST_P(AdminTest, ModerationChangesWhatEveryProcessAnswersAtOnce) {
    startProcesses();
    Player cheater(*processes_.front());
    Player honest(*processes_.front());
    ASSERT_TRUE(cheater.backup("Cheater", 999999).succeeded());
    ASSERT_TRUE(honest.backup("Honest", 50).succeeded());

    const AdminRun top = admin({"top", kGame, "all", "5"});
    ASSERT_EQ(top.status, 0) << top.err;
    const auto listed = rows(top.out);
    ASSERT_EQ(listed.size(), 2u) << top.out;
    // In a row of top, cell 0 is the rank, 1 the score, 3 the device's id and 5 the name. The id
    // is what the other commands take; the game's own key for the device is not used for them.
    EXPECT_EQ(listed[0][0], "1");
    EXPECT_EQ(listed[0][1], "999999");
    EXPECT_EQ(listed[0][5], "Cheater");
    EXPECT_EQ(listed[1][5], "Honest");
    const std::string cheaterId = listed[0][3];
    const std::string honestId = listed[1][3];

    const AdminRun removed = admin({"remove-scores", cheaterId});
    ASSERT_EQ(removed.status, 0) << removed.err;
    EXPECT_EQ(loggedLines("admin: removed 1 scores of device " + cheaterId, removed), 1u);
    // The first check waits until the process has heard of the removal, so the two after it can
    // ask just once. The cheater has no rank any more, and the honest player has moved up from
    // second to first.
    for (auto& process : processes_) {
        HttpClient client = process->client();
        EXPECT_TRUE(eventually([&] { return namesOnBoard(client, honest.did) == std::vector<std::string>{"Honest"}; }))
            << namesOnBoard(client, honest.did).size();
        EXPECT_EQ(client.post(endpoints::topscores.path, topscoresBody("daily", cheater.did, 1)).text("rank"), "");
        EXPECT_EQ(client.post(endpoints::topscores.path, topscoresBody("weekly", honest.did, 1)).text("rank"), "1");
    }
    EXPECT_EQ(rows(admin({"top", kGame, "daily"}).out).size(), 1u);

    const AdminRun banned = admin({"ban", cheaterId, "--until", "2d"});
    ASSERT_EQ(banned.status, 0) << banned.err;
    EXPECT_EQ(loggedLines("admin: banned " + cheaterId + " until ", banned), 1u);
    for (auto& process : processes_) {
        HttpClient client = process->client();
        // The refusal is an ordinary answer with HTTP status 200 and a failed status inside. A
        // process that has not heard of the ban yet would still accept this score, so the request
        // is repeated until it is refused.
        EXPECT_TRUE(eventually([&] {
            const HttpResult refused = client.post(endpoints::backup.path, backupBody(cheater.did, "Cheater", 5));
            return refused.status == 200 && refused.text("status") == "failed" &&
                   refused.text("error") == "The service refuses requests from this device";
        }));
        // Both players come from the same address, so this success shows that the ban holds for
        // the device alone.
        EXPECT_TRUE(client.post(endpoints::backup.path, backupBody(honest.did, "Honest", 60)).succeeded());
    }
    EXPECT_NE(admin({"bans"}).out.find(cheaterId), std::string::npos);
    ASSERT_EQ(admin({"unban", cheaterId}).status, 0);
    for (auto& process : processes_) {
        HttpClient client = process->client();
        EXPECT_TRUE(eventually([&] { return client.post(endpoints::backup.path, backupBody(cheater.did, "Reformed", 7)).succeeded(); }));
    }

    // Now the address is banned instead. The request for a new device key names no device, so only
    // the address can be the reason for its refusal.
    ASSERT_EQ(admin({"ban", "127.0.0.1"}).status, 0);
    for (auto& process : processes_) {
        HttpClient client = process->client();
        EXPECT_TRUE(eventually([&] { return client.post(endpoints::devkey.path, devkeyBody()).text("status") == "failed"; }));
    }
    ASSERT_EQ(admin({"unban", "127.0.0.1"}).status, 0);
    // Asks the last process, which with two of them is not the one the command ran beside.
    HttpClient client = processes_.back()->client();
    EXPECT_TRUE(eventually([&] { return client.post(endpoints::devkey.path, devkeyBody()).succeeded(); }));
    // A well-formed command that finds nothing to change exits 1; status 2 is kept for bad use.
    EXPECT_EQ(admin({"remove-scores", "no-such-device"}).status, 1);
    EXPECT_EQ(admin({"unban", honestId}).status, 1);  // not banned
}

TEST_P(AdminTest, DeleteAccountForgetsThePlayerAndLeavesNoTraceOfTheirTexts) {
    startProcesses();
    HttpClient game = processes_.front()->client();
    ASSERT_TRUE(game.post(endpoints::account.path, signUpBody("quixote77", "windmill-9", "quixote77@example.org", "Zanzibar Quixote")).succeeded());
    const std::string pid = game.post(endpoints::login.path, loginBody("quixote77", "windmill-9")).text("pid");
    ASSERT_FALSE(pid.empty());
    Player leaving(*processes_.front());
    // Without this step the device would belong to nobody, and the deletion below would not count
    // it or its score.
    ASSERT_TRUE(game.post(endpoints::activate.path, activateBody(leaving.did, pid)).succeeded());
    ASSERT_TRUE(leaving.backup("Zanzibar Quixote", 70, "U2VjcmV0U2F2ZUdhbWU=", "Timbuktu").succeeded());
    Player staying(*processes_.front());
    ASSERT_TRUE(staying.backup("Honest Abe", 40, "", "Springfield").succeeded());

    // What the player left behind: user id, name, city, saved game and the start of the password.
    // The e-mail address contains the user id, so the first text covers it as well.
    const std::vector<std::string> texts = {"quixote77", "Zanzibar", "Timbuktu", "U2VjcmV0U2F2ZUdhbWU=", "windmill"};
    const bool sqlite = GetParam().name == "sqlite";
    // Strips the "sqlite:" prefix to get the path and adds the write-ahead log, since recent
    // changes may be only there and not yet in the main file. If there is no such log, it adds
    // nothing.
    const auto storeBytes = [&] {
        const std::string file = url_.substr(std::string("sqlite:").size());
        return readFile(file) + readFile(file + "-wal");
    };
    if (sqlite) {
        ASSERT_NE(storeBytes().find("Timbuktu"), std::string::npos);  // the texts were there to find
    }

    const AdminRun deleted = admin({"delete-account", "quixote77"});
    ASSERT_EQ(deleted.status, 0) << deleted.err;
    EXPECT_EQ(deleted.out, "deleted an account with its 1 devices and 1 scores\n");
    EXPECT_EQ(loggedLines("admin: deleted an account", deleted), 1u);
    if (sqlite) {
        const std::string bytes = storeBytes();
        // It is not enough that queries no longer find the rows: SQLite can leave deleted content
        // in free space, so the raw bytes are searched.
        for (const std::string& text : texts) EXPECT_EQ(bytes.find(text), std::string::npos) << text << " is still in the file";
        EXPECT_NE(bytes.find("Springfield"), std::string::npos);  // the other player stays
    }
    // The command's own line in the log must not name the account either, or the log would
    // remember what the store has forgotten.
    for (const auto& process : processes_) EXPECT_EQ(process->log().find("quixote77"), std::string::npos);

    for (auto& process : processes_) {
        HttpClient client = process->client();
        EXPECT_TRUE(eventually([&] { return namesOnBoard(client, staying.did) == std::vector<std::string>{"Honest Abe"}; }));
        // These are asked once, without waiting, because the board above has already shown that
        // the process knows of the deletion.
        EXPECT_FALSE(client.post(endpoints::restore.path, restoreBody(pid)).succeeded());
        EXPECT_EQ(client.post(endpoints::login.path, loginBody("quixote77", "windmill-9")).text("valid"), "no");
        EXPECT_FALSE(leaving.backup("Zanzibar Quixote", 80).succeeded());  // the device is gone too
    }
    // The user id and the address are free again.
    EXPECT_TRUE(game.post(endpoints::account.path, signUpBody("quixote77", "windmill-9", "quixote77@example.org", "Q")).succeeded());
    EXPECT_EQ(admin({"delete-account", "nobody-at-all"}).status, 1);
}

// Failed logins count under the folded user id; the operator's deletion clears them whatever
// case the account was made or the logins were typed in, so a new account of that id starts
// with none against it.
TEST_P(AdminTest, DeletingAnAccountClearsItsFailedLoginsWhateverTheCase) {
    startProcesses();
    HttpClient game = processes_.front()->client();
    ASSERT_TRUE(game.post(endpoints::account.path, signUpBody("Quixote77", "windmill-9", "q77@example.org", "Q")).succeeded());
    HttpResult refused;
    // The limit is five failures, so the loop's sixth and last reply is the one that must carry
    // the refusal. The id is typed in capitals although the account was made as "Quixote77".
    for (int i = 0; i < 6; ++i) refused = game.post(endpoints::login.path, loginBody("QUIXOTE77", "not-the-password"));
    // The lock has to be in force here, or the successful login at the end would prove nothing.
    ASSERT_NE(refused.body.find("Too many failed logins"), std::string::npos) << refused.body;

    const AdminRun deleted = admin({"delete-account", "Quixote77"});
    ASSERT_EQ(deleted.status, 0) << deleted.err;
    ASSERT_TRUE(game.post(endpoints::account.path, signUpBody("Quixote77", "windmill-9", "q77@example.org", "Q")).succeeded());
    // A third spelling, tried with no time allowed for the limit to run out: only the deletion can
    // have cleared the count.
    const HttpResult login = game.post(endpoints::login.path, loginBody("quixote77", "windmill-9"));
    EXPECT_FALSE(login.text("pid").empty()) << login.body;
}

INSTANTIATE_TEST_SUITE_P(Stores, AdminTest, ::testing::ValuesIn(testStores()), StoreName());

TEST(AdminUseTest, BadUseExitsTwoWithTheReasonAndHelpExitsZero) {
    TempDir temp;
    const OperatedService idle(temp.path() / "idle", "sqlite:" + (temp.path() / "service.db").string());
    struct Case {
        std::vector<std::string> arguments;
        std::string reason;
    };
    // Each reason is a part of the expected message. "0" lies just below the range of 1 to 1000,
    // "--until" is tried both with a bad time and with none, and an unknown option is worded
    // differently before a command than after it.
    const Case cases[] = {
        {{}, "no command given"},
        {{"frobnicate"}, "unknown command \"frobnicate\""},
        {{"top", kGame}, "top takes GAME all|daily|weekly [N]"},
        {{"top", kGame, "hourly"}, "the board is all, daily or weekly"},
        {{"top", kGame, "all", "0"}, "N is a number from 1 to 1000"},
        {{"ban"}, "ban takes DEVICE|ADDRESS"},
        {{"ban", "10.0.0.1", "--until", "someday"}, "\"someday\" is not a time"},
        {{"ban", "10.0.0.1", "--until"}, "--until needs one TIME"},
        {{"remove-scores", "a", "b"}, "remove-scores takes DEVICE"},
        {{"delete-account", "--force", "x"}, "unknown option \"--force\" of delete-account"},
        {{"backup"}, "backup takes FILE"},
        {{"--verbose", "bans"}, "unknown option \"--verbose\""},
    };
    for (const Case& c : cases) {
        const AdminRun run = idle.admin(c.arguments);
        EXPECT_EQ(run.status, 2) << c.reason;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        // Every refusal also prints the usage to the error output, whereas a request for help
        // prints it to the normal output.
        EXPECT_NE(run.err.find("usage: zorbolt-service admin"), std::string::npos);
    }
    for (const std::string command : {"top", "remove-scores", "ban", "unban", "bans", "delete-account", "export", "import", "backup"}) {
        const AdminRun help = idle.admin({command, "--help"});
        EXPECT_EQ(help.status, 0) << command;
        // Searching backwards from position 0 can only match at the very start, so this checks
        // that the help begins with the usage of that very command.
        EXPECT_EQ(help.out.rfind("usage: zorbolt-service admin " + command, 0), 0u) << help.out;
    }
    EXPECT_EQ(idle.admin({"--help"}).status, 0);
}

TEST(StoreMoveTest, AnExportFromSqliteImportedIntoPostgresAnswersTheSame) {
    TempDir temp;
    OperatedService from(temp.path() / "sqlite", store("sqlite").makeUrl(temp.path()));
    ASSERT_TRUE(from.running()) << from.log();
    HttpClient game = from.client();
    ASSERT_TRUE(game.post(endpoints::account.path, signUpBody("ann", "secret-1", "Ann@Example.org", "Ann")).succeeded());
    const std::string pid = game.post(endpoints::login.path, loginBody("ann", "secret-1")).text("pid");
    std::vector<std::unique_ptr<Player>> players;
    for (int i = 0; i < 4; ++i) players.push_back(std::make_unique<Player>(from));
    ASSERT_TRUE(game.post(endpoints::activate.path, activateBody(players[0]->did, pid)).succeeded());
    // One row for each player. The first two share a best score of 80, so the order of equals has
    // to survive the move too; the third repeats one score, and the last has nothing but zeros.
    const double scores[][3] = {{30, 80, 50}, {80, 20, 0}, {10, 10, 10}, {0, 0, 0}};
    for (std::size_t p = 0; p < players.size(); ++p) {
        for (const double score : scores[p]) {
            ASSERT_TRUE(players[p]->backup("P" + std::to_string(p), score, p == 0 ? "YmFja3Vw" : "").succeeded());
        }
    }
    // An address the test itself does not use, so the ban travels with the data without blocking
    // the requests below.
    ASSERT_EQ(from.admin({"ban", "10.1.2.3"}).status, 0);
    const std::filesystem::path file = temp.path() / "store.jsonl";
    const AdminRun exported = from.admin({"export", file.string()});
    ASSERT_EQ(exported.status, 0) << exported.err;
    struct stat info{};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask drops the file type and leaves the permission bits.
    EXPECT_EQ(info.st_mode & 0777, 0600u);  // it holds password hashes and device keys

    OperatedService to(temp.path() / "postgres", store("postgres").makeUrl(temp.path()));
    ASSERT_TRUE(to.running()) << to.log();
    const AdminRun imported = to.admin({"import", file.string()});
    ASSERT_EQ(imported.status, 0) << imported.err;
    // The four players with three scores each make the 12; the account is ann's, and the ban is
    // the one set above.
    EXPECT_EQ(imported.out, "imported 1 accounts, 4 devices, 12 scores, 1 bans\n");
    // Without a file name the command reads the records from its standard input.
    EXPECT_EQ(to.admin({"import"}, readFile(file)).status, 1);  // only into an empty store

    HttpClient moved = to.client();
    for (const auto& player : players) {
        for (const char* report : {"all", "daily", "weekly"}) {
            for (const int cat : {1, 2}) {
                for (const int asc : {0, 1}) {
                    // Three reports, two categories and two directions make 12 boards for each
                    // player, 48 in all. The bodies are compared as text, so names, scores, ranks
                    // and their order must all agree. The old device keys are used on both sides,
                    // which works only if they were moved as well.
                    const std::string body = topscoresBody(report, player->did, cat, 10, asc);
                    EXPECT_EQ(moved.post(endpoints::topscores.path, body).body, game.post(endpoints::topscores.path, body).body)
                        << report << " cat " << cat << " asc " << asc;
                }
            }
        }
    }
    // The same password giving the same pid shows that the hash and the private id came across
    // intact.
    EXPECT_EQ(moved.post(endpoints::login.path, loginBody("ann", "secret-1")).text("pid"), pid);
    EXPECT_EQ(moved.post(endpoints::restore.path, restoreBody(pid)).text("backup"), "YmFja3Vw");
    EXPECT_FALSE(moved.post(endpoints::account.path, signUpBody("ann2", "secret-1", "ann@example.org", "A")).succeeded());
    EXPECT_EQ(to.admin({"bans"}).out, from.admin({"bans"}).out);
    // The records come back as they went: PostgreSQL's export is SQLite's, line for line.
    const AdminRun again = to.admin({"export"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, readFile(file));
}

TEST(StoreMoveTest, AStoreOfMoreThanAPageExportsWhole) {
    TempDir temp;
    const OperatedService idle(temp.path() / "postgres", store("postgres").makeUrl(temp.path()));
    std::string records = "{\"kind\":\"zorbolt-store\",\"version\":1}\n"
                          "{\"kind\":\"device\",\"game\":\"zorbo\",\"device_key\":\"k1\",\"public_id\":\"p1\",\"account\":\"\","
                          "\"name\":\"N\",\"city\":\"C\",\"country\":\"F\",\"backup\":\"\",\"created_at\":100}\n";
    // The scores run from 0.0 at time 1000 to 12344.0 at time 13344. Each has a time of its own,
    // so their order leaves no room for doubt.
    constexpr int kScores = 12'345;  // more than two of the export's pages
    for (int i = 0; i < kScores; ++i)
        records += "{\"kind\":\"score\",\"device\":\"k1\",\"score\":" + std::to_string(i) + ".0,\"at\":" +
                   std::to_string(1000 + i) + ",\"backup\":false}\n";
    const AdminRun imported = idle.admin({"import"}, records);
    ASSERT_EQ(imported.status, 0) << imported.err;
    const AdminRun exported = idle.admin({"export"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    // Comparing the full text shows a score that is lost, repeated or out of order where one page
    // ends and the next begins. For this the records above must be written exactly as the export
    // writes them, down to the ".0".
    EXPECT_EQ(exported.out, records);
}

TEST(BackupTest, CopiesARunningSqliteStoreAndPointsPostgresToItsOwnTools) {
    TempDir temp;
    OperatedService running(temp.path() / "sqlite", store("sqlite").makeUrl(temp.path()));
    ASSERT_TRUE(running.running()) << running.log();
    Player one(running);
    Player two(running);
    ASSERT_TRUE(one.backup("One", 5).succeeded());
    const std::filesystem::path copy = temp.path() / "copy.db";
    for (int round = 0; round < 2; ++round) {  // the second replaces the first, as a nightly job would
        // The best score is 6 in the first round and 7 in the second, always above the 5 of the
        // other player. The query below must find the new value, so a copy left over from the
        // first round would fail.
        ASSERT_TRUE(two.backup("Two", 6 + round).succeeded());
        const AdminRun backup = running.admin({"backup", copy.string()});
        ASSERT_EQ(backup.status, 0) << backup.err;
        sqlite3* db = nullptr;
        // The copy is opened read-only while the service still runs on the original; it must be a
        // complete database in its own right.
        ASSERT_EQ(sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* query = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*), max(best) FROM devices", -1, &query, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(query), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(query, 0), 2);
        EXPECT_EQ(sqlite3_column_int(query, 1), 6 + round);
        // The statement has to go first: sqlite3_close refuses to close a connection that still
        // has one.
        sqlite3_finalize(query);
        sqlite3_close(db);
    }
    // The name with ".partial" must not remain beside the finished copy.
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "copy.db.partial"));

    OperatedService shared(temp.path() / "postgres", store("postgres").makeUrl(temp.path()));
    const AdminRun refused = shared.admin({"backup", (temp.path() / "pg.db").string()});
    // The arguments are in order but this store cannot do it, hence 1 and not 2; the message names
    // the PostgreSQL tool to use instead.
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("pg_dump"), std::string::npos) << refused.err;
}

}  // namespace
}  // namespace servicetest

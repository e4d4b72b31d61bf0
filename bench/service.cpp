// The service's request rate and latency on loopback, measured by wrk (an HTTP client the
// project did not write) against the zorbolt-service program as it runs, its request log on,
// on a SQLite store of 100,000 players; and, in the same run and by the same wrk, the floor of
// the HTTP path: nginx on as many workers answering one fixed JSON body, its access log on too
// (the minimal Beast server of bench/support when nginx is missing, said in the output).
// Cases: the floor, "topscores" and "backup" at 1, 16 and 64 connections; topscores at 16 with
// 64 backup connections beside it, against topscores alone; a board read at 1 connection while
// 16 connections sign up new accounts, against the idle board read. Counters: rps, p50_ms,
// p99_ms, failures, of_floor (rps ÷ the floor's at the same connections), cpu_us (the service's
// processor time per request) and load (the one-minute load average when the case started).
#include <benchmark/benchmark.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <random>

#include "protocol/AccountCipher.h"
#include "protocol/Endpoints.h"
#include "service/Service.h"
#include "support/BeastFloor.h"
#include "support/LoadTools.h"
#include "support/RequestJson.h"
#include "support/ServiceProcess.h"
#include "support/TestSetup.h"

namespace {

using servicetest::RequestJson;

constexpr int kPlayers = 100'000;
constexpr unsigned kServerThreads = 8;
constexpr std::chrono::seconds kRunTime{2};
constexpr const char* kFixedAnswer = R"({"status":"success","rank":"","list":[]})";

std::string deviceKey(int i) { return "bench-device-" + std::to_string(i); }

// 100,000 players on the all-time board, each with a device, a best score and a history row:
// written straight into the SQLite file in one transaction, since 200,000 requests would take
// longer than the benchmark itself.
void populate(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* device = nullptr;
    sqlite3_stmt* score = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO devices(id, game, device_key, public_id, name, city, country, best, best_at, created_at)"
                           " VALUES(?, 'zorbo', ?, ?, ?, 'City', 'Country', ?, 1, 1)", -1, &device, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO scores(device_id, score, posted_at) VALUES(?, ?, 1)", -1, &score, nullptr);
    std::mt19937 random(7);
    for (int i = 1; i <= kPlayers; ++i) {
        const std::string key = deviceKey(i);
        const std::string publicId = "bench-public-" + std::to_string(i);
        const std::string name = "Player " + std::to_string(i);
        const double points = static_cast<double>(random() % 1'000'000);
        sqlite3_bind_int(device, 1, i);
        sqlite3_bind_text(device, 2, key.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(device, 3, publicId.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(device, 4, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(device, 5, points);
        sqlite3_bind_int(score, 1, i);
        sqlite3_bind_double(score, 2, points);
        for (sqlite3_stmt* statement : {device, score}) {
            if (sqlite3_step(statement) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
            sqlite3_reset(statement);
        }
    }
    for (sqlite3_stmt* statement : {device, score}) sqlite3_finalize(statement);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// Everything the cases share: the service program on its filled store, the floor, and the
// request bodies wrk sends, one a line.
class World {
public:
    World() {
        const std::filesystem::path data = temp_.path() / "data";
        service::ServiceSettings settings;
        settings.listen = "127.0.0.1:0";
        settings.dataDir = data;
        settings.credential = servicetest::kCredential;
        settings.keyModulus = servicetest::kModulus;
        settings.keyDelement = servicetest::kDelement;
        settings.log = [](const std::string&) {};
        {
            service::Service creator(settings);  // makes the file and its schema
            std::string error;
            if (!creator.start(error)) throw std::runtime_error(error);
        }
        populate(data / "service.db");
        writeBodies();

        const std::filesystem::path config = temp_.path() / "service.conf";
        std::ofstream(config) << "credential = " << servicetest::kCredential << "\nkey.modulus = " << servicetest::kModulus
                              << "\nkey.delement = " << servicetest::kDelement << "\n";
        ::chmod(config.c_str(), 0600);
        service_ = std::make_unique<servicetest::ServiceProcess>(
            std::vector<std::string>{"--listen", "127.0.0.1:0", "--data-dir", data.string(), "--config", config.string(),
                                     "--threads", std::to_string(kServerThreads)},
            std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"}}, temp_.path() / "service.log");
        port_ = service_->waitForPort(std::chrono::seconds(60));
        if (port_ == 0) throw std::runtime_error("the service did not start: " + service_->log());

        nginx_ = std::make_unique<benchtools::NginxFloor>(temp_.path() / "nginx", kServerThreads, kFixedAnswer);
        if (nginx_->running()) {
            floorPort_ = nginx_->port();
            std::printf("floor: nginx, %u workers, access log on\n", kServerThreads);
        } else {
            beast_ = std::make_unique<benchtools::BeastFloor>(kServerThreads, kFixedAnswer);
            floorPort_ = beast_->port();
            std::printf("floor: the minimal Beast server, %u threads (nginx is not installed or did not start)\n",
                        kServerThreads);
        }
        std::printf("service: zorbolt-service, %u threads, SQLite, %d players, request log on (to a file)\n",
                    kServerThreads, kPlayers);
    }

    std::uint16_t port() const { return port_; }
    std::uint16_t floorPort() const { return floorPort_; }
    pid_t servicePid() const { return service_->pid(); }
    std::filesystem::path bodies(const std::string& kind) const { return temp_.path() / (kind + ".bodies"); }

private:
    void writeBodies() const {
        std::mt19937 random(3);
        std::ofstream topscores(bodies("topscores"));
        std::ofstream backup(bodies("backup"));
        for (int i = 0; i < 20'000; ++i) {
            const int player = static_cast<int>(random() % kPlayers) + 1;
            topscores << RequestJson().text("game", "zorbo").text("report", "all").text("did", deviceKey(player))
                             .integer("count", 10).integer("asc", 0).integer("cat", 1).str() << "\n";
            backup << RequestJson().text("game", "zorbo").text("did", deviceKey(player))
                          .text("name", "Player " + std::to_string(player)).text("city", "City").text("cont", "Country")
                          .text("data", "eyJzY29yZSI6MTIzNCwiZ2FtZWNvdW50IjoxMiwic291bmQiOiIxIn0=")
                          .number("scr", static_cast<double>(random() % 1'000'000)).str() << "\n";
        }
        std::ofstream accounts(bodies("account"));
        const auto seal = [](const std::string& plain) {
            return protocol::AccountCipher::encrypt(plain, servicetest::kModulus, servicetest::kDelement);
        };
        for (int i = 0; i < 5'000; ++i) {
            const std::string uid = "flood" + std::to_string(i);
            accounts << RequestJson().text("name", uid).text("email", seal(uid + "@example.org")).text("uid", seal(uid))
                            .text("pass", seal("a long enough password " + std::to_string(i))).integer("type", 1).str()
                     << "\n";
        }
    }

    servicetest::TempDir temp_;
    std::unique_ptr<servicetest::ServiceProcess> service_;
    std::unique_ptr<benchtools::NginxFloor> nginx_;
    std::unique_ptr<benchtools::BeastFloor> beast_;
    std::uint16_t port_ = 0;
    std::uint16_t floorPort_ = 0;
};

World& world() {
    static World instance;
    return instance;
}

const std::filesystem::path kScript = std::filesystem::path(ZORBOLT_BENCH_DIR) / "wrk" / "requests.lua";

benchtools::WrkRun start(std::uint16_t port, int connections, const char* path, const std::string& kind) {
    return benchtools::WrkRun(port, connections, kRunTime, kScript,
                              {path, world().bodies(kind).string(), "Basic " + servicetest::kCredential});
}

// Figures of earlier cases of this run, which later ones are measured against.
std::map<std::string, benchtools::WrkFigures>& earlier() {
    static std::map<std::string, benchtools::WrkFigures> figures;
    return figures;
}

void report(benchmark::State& state, const benchtools::WrkFigures& figures, double load) {
    state.SetIterationTime(std::chrono::duration<double>(kRunTime).count());
    state.counters["rps"] = figures.rps;
    state.counters["p50_ms"] = figures.p50ms;
    state.counters["p99_ms"] = figures.p99ms;
    state.counters["failures"] = static_cast<double>(figures.failed + figures.errors);
    state.counters["load"] = load;
    if (!figures.ran) state.SkipWithError("wrk did not run (is it installed?)");
}

// One case against the service: its figures, its processor time per request, its ratio to the
// floor at the same connections.
benchtools::WrkFigures measure(benchmark::State& state, int connections, const char* path, const std::string& kind) {
    const double load = benchtools::loadAverage();
    const double cpuBefore = benchtools::processorSeconds(world().servicePid());
    const benchtools::WrkFigures figures = start(world().port(), connections, path, kind).figures();
    const double cpu = benchtools::processorSeconds(world().servicePid()) - cpuBefore;
    report(state, figures, load);
    if (figures.requests > 0) state.counters["cpu_us"] = cpu * 1e6 / static_cast<double>(figures.requests);
    if (const auto floor = earlier().find("floor/" + std::to_string(connections)); floor != earlier().end())
        state.counters["of_floor"] = figures.rps / floor->second.rps;
    return figures;
}

void BM_Floor(benchmark::State& state) {
    const int connections = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const double load = benchtools::loadAverage();
        const auto figures = start(world().floorPort(), connections, protocol::endpoints::topscores.path, "topscores").figures();
        earlier()["floor/" + std::to_string(connections)] = figures;
        report(state, figures, load);
    }
}

void BM_Topscores(benchmark::State& state) {
    const int connections = static_cast<int>(state.range(0));
    for (auto _ : state)
        earlier()["topscores/" + std::to_string(connections)] =
            measure(state, connections, protocol::endpoints::topscores.path, "topscores");
}

void BM_Backup(benchmark::State& state) {
    for (auto _ : state) measure(state, static_cast<int>(state.range(0)), protocol::endpoints::backup.path, "backup");
}

// Topscores at 16 connections while 64 more post backups: of_alone is its rate ÷ topscores
// alone at 16 (goal >= 0.8); backup_rps what the backups got meanwhile.
void BM_TopscoresBesideBackups(benchmark::State& state) {
    for (auto _ : state) {
        benchtools::WrkRun backups = start(world().port(), 64, protocol::endpoints::backup.path, "backup");
        const auto figures = measure(state, 16, protocol::endpoints::topscores.path, "topscores");
        const auto beside = backups.figures();
        state.counters["backup_rps"] = beside.rps;
        state.counters.erase("cpu_us");  // shared with the backups
        if (const auto alone = earlier().find("topscores/16"); alone != earlier().end())
            state.counters["of_alone"] = figures.rps / alone->second.rps;
    }
}

// A board read at 1 connection while 16 connections sign up new accounts (a password hash
// each): over_idle_ms is its p50 minus the idle one at 1 connection, vs_idle the ratio
// (goal: p50 <= 2 x idle + 2 ms). signup_rps and signup_failures say what the flood got.
void BM_BoardReadDuringSignupFlood(benchmark::State& state) {
    for (auto _ : state) {
        benchtools::WrkRun flood = start(world().port(), 16, protocol::endpoints::account.path, "account");
        const auto figures = measure(state, 1, protocol::endpoints::topscores.path, "topscores");
        const auto signups = flood.figures();
        state.counters["signup_rps"] = signups.rps;
        state.counters["signup_failures"] = static_cast<double>(signups.failed + signups.errors);
        state.counters.erase("cpu_us");
        state.counters.erase("of_floor");
        if (const auto idle = earlier().find("topscores/1"); idle != earlier().end()) {
            state.counters["vs_idle"] = figures.p50ms / idle->second.p50ms;
            state.counters["over_idle_ms"] = figures.p50ms - idle->second.p50ms;
            state.counters["goal_p50_ms"] = 2 * idle->second.p50ms + 2;
        }
    }
}

void connections(benchmark::internal::Benchmark* b) {
    b->Arg(1)->Arg(16)->Arg(64)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

void once(benchmark::internal::Benchmark* b) { b->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond); }

}  // namespace

BENCHMARK(BM_Floor)->Apply(connections);
BENCHMARK(BM_Topscores)->Apply(connections);
BENCHMARK(BM_Backup)->Apply(connections);
BENCHMARK(BM_TopscoresBesideBackups)->Apply(once);
BENCHMARK(BM_BoardReadDuringSignupFlood)->Apply(once);
BENCHMARK_MAIN();

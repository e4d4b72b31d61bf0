// The service's request rate and latency on loopback, measured by wrk (an HTTP client the
// project did not write) against the zorbolt-service program as it runs, its request log on,
// on a SQLite store of 100,000 players; the reference of each case runs in turn with it, round
// after round, driven by the same wrk: the floor of the HTTP path (nginx on as many workers
// answering one fixed JSON body, its access log on too; the minimal Beast server of
// bench/support when nginx is missing, said in the output), topscores alone, the idle read.
// Cases: "topscores" and "backup" at 1, 16 and 64 connections against the floor; topscores at
// 16 with 64 backup connections beside it, against topscores alone, and the same with the
// backups sent to a second service program (what the machine alone takes, apart from what
// the two kinds of request cost each other inside one program); a board read at 1 connection
// while 16 connections sign up new accounts, against the idle board read.
// Counters: rps, p50_ms, p99_ms (medians of the rounds), failures, of_floor, cpu_us (the
// service's processor time per request), waits (how often its threads slept and were woken,
// per request), load (the one-minute load average as the case began).
#include <benchmark/benchmark.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <filesystem>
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
// Each case runs in turn with its reference, kRounds rounds of kRound each.
constexpr std::chrono::seconds kRound{1};
constexpr int kRounds = 5;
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

// Everything the cases share: the service program on its filled store, the floor (withFloor),
// and the request bodies wrk sends, one a line.
class World {
public:
    explicit World(bool withFloor) {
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
                              << "\nkey.delement = " << servicetest::kDelement << "\n"
                              // The flood is one address: its sign-ups are hashed, not refused by the limit.
                              << "limits.signups_per_hour = 1000000\n";
        ::chmod(config.c_str(), 0600);
        service_ = std::make_unique<servicetest::ServiceProcess>(
            std::vector<std::string>{"--listen", "127.0.0.1:0", "--data-dir", data.string(), "--config", config.string(),
                                     "--threads", std::to_string(kServerThreads)},
            std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"}}, temp_.path() / "service.log");
        port_ = service_->waitForPort(std::chrono::seconds(60));
        if (port_ == 0) throw std::runtime_error("the service did not start: " + service_->log());

        if (!withFloor) return;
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
        for (int i = 0; i < 20'000; ++i) {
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
    static World instance(true);
    return instance;
}

// A second service program on a store of its own, started by the one case that uses it.
World& apart() {
    static World instance(false);
    return instance;
}

const std::filesystem::path kScript = std::filesystem::path(ZORBOLT_BENCH_DIR) / "wrk" / "requests.lua";

// Each run starts elsewhere in the bodies, so that no sign-up of an earlier run is sent again.
benchtools::WrkRun start(std::uint16_t port, int connections, const char* path, const std::string& kind) {
    static int runs = 0;
    return benchtools::WrkRun(port, connections, kRound, kScript,
                              {path, world().bodies(kind).string(), "Basic " + servicetest::kCredential,
                               std::to_string(++runs * 1009)});
}

// How often the service's threads have waited so far (each a sleep and a wake-up), summed over
// them: a count the machine's load moves far less than processor time.
double waits(pid_t pid) {
    double total = 0;
    std::error_code ignored;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ignored)) {
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) total += std::stod(line.substr(line.find(':') + 1));
        }
    }
    return total;
}

// One round of a case: wrk's figures and the service's processor time and waits meanwhile.
struct Round {
    benchtools::WrkFigures figures;
    double cpuSeconds = 0;
    double waits = 0;
};

Round onService(int connections, const char* path, const std::string& kind) {
    const pid_t pid = world().servicePid();
    const double before = benchtools::processorSeconds(pid);
    const double waitsBefore = waits(pid);
    Round round{start(world().port(), connections, path, kind).figures()};
    round.cpuSeconds = benchtools::processorSeconds(pid) - before;
    round.waits = waits(pid) - waitsBefore;
    return round;
}

Round onFloor(int connections) {
    return Round{start(world().floorPort(), connections, protocol::endpoints::topscores.path, "topscores").figures()};
}

// A case's rounds summed up: medians of the rate and the latencies, processor time per request
// over all rounds.
struct Summary {
    benchtools::WrkFigures figures;
    double cpuMicros = 0;
    double waitsPerRequest = 0;
};

Summary summarise(const std::vector<Round>& rounds) {
    const auto median = [&](auto member) {
        std::vector<double> values;
        for (const Round& round : rounds) values.push_back(member(round.figures));
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    Summary summary;
    summary.figures.rps = median([](const benchtools::WrkFigures& f) { return f.rps; });
    summary.figures.p50ms = median([](const benchtools::WrkFigures& f) { return f.p50ms; });
    summary.figures.p99ms = median([](const benchtools::WrkFigures& f) { return f.p99ms; });
    summary.figures.ran = true;
    double cpu = 0;
    double waited = 0;
    for (const Round& round : rounds) {
        summary.figures.requests += round.figures.requests;
        summary.figures.failed += round.figures.failed;
        summary.figures.errors += round.figures.errors;
        summary.figures.ran = summary.figures.ran && round.figures.ran;
        cpu += round.cpuSeconds;
        waited += round.waits;
    }
    if (summary.figures.requests > 0) {
        summary.cpuMicros = cpu * 1e6 / static_cast<double>(summary.figures.requests);
        summary.waitsPerRequest = waited / static_cast<double>(summary.figures.requests);
    }
    return summary;
}

// The case and its reference in turn, round after round, so that a change in the machine's
// load falls on both alike.
std::pair<Summary, Summary> inTurn(const std::function<Round()>& subject, const std::function<Round()>& reference) {
    std::vector<Round> subjects, references;
    for (int round = 0; round < kRounds; ++round) {
        subjects.push_back(subject());
        references.push_back(reference());
    }
    return {summarise(subjects), summarise(references)};
}

void report(benchmark::State& state, const Summary& summary, double load) {
    state.SetIterationTime(std::chrono::duration<double>(kRound).count() * kRounds);
    state.counters["rps"] = summary.figures.rps;
    state.counters["p50_ms"] = summary.figures.p50ms;
    state.counters["p99_ms"] = summary.figures.p99ms;
    state.counters["failures"] = static_cast<double>(summary.figures.failed + summary.figures.errors);
    state.counters["load"] = load;
    if (!summary.figures.ran) state.SkipWithError("wrk did not run (is it installed?)");
}

// A request kind at some connections, in turn with the floor at as many.
void againstTheFloor(benchmark::State& state, const char* path, const std::string& kind) {
    const int connections = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const double load = benchtools::loadAverage();
        const auto [subject, floor] = inTurn([&] { return onService(connections, path, kind); },
                                             [&] { return onFloor(connections); });
        report(state, subject, load);
        state.counters["cpu_us"] = subject.cpuMicros;
        state.counters["waits"] = subject.waitsPerRequest;
        state.counters["floor_rps"] = floor.figures.rps;
        state.counters["floor_p99_ms"] = floor.figures.p99ms;
        state.counters["of_floor"] = subject.figures.rps / floor.figures.rps;
    }
}

void BM_Topscores(benchmark::State& state) { againstTheFloor(state, protocol::endpoints::topscores.path, "topscores"); }
void BM_Backup(benchmark::State& state) { againstTheFloor(state, protocol::endpoints::backup.path, "backup"); }

// Topscores at 16 connections while 64 more post backups to the service at backupsPort, in
// turn with topscores alone at 16: of_alone is the rate beside backups ÷ the rate alone
// (goal >= 0.8 with both on one service); backup_rps what the backups got meanwhile.
void besideBackups(benchmark::State& state, std::uint16_t backupsPort) {
    for (auto _ : state) {
        const double load = benchtools::loadAverage();
        std::vector<double> backupRates;
        const auto [beside, alone] = inTurn(
            [&] {
                benchtools::WrkRun backups = start(backupsPort, 64, protocol::endpoints::backup.path, "backup");
                Round round = onService(16, protocol::endpoints::topscores.path, "topscores");
                backupRates.push_back(backups.figures().rps);
                return round;
            },
            [&] { return onService(16, protocol::endpoints::topscores.path, "topscores"); });
        report(state, beside, load);
        std::sort(backupRates.begin(), backupRates.end());
        state.counters["backup_rps"] = backupRates[backupRates.size() / 2];
        state.counters["alone_rps"] = alone.figures.rps;
        state.counters["of_alone"] = beside.figures.rps / alone.figures.rps;
    }
}

void BM_TopscoresBesideBackups(benchmark::State& state) { besideBackups(state, world().port()); }
void BM_TopscoresBesideBackupsElsewhere(benchmark::State& state) { besideBackups(state, apart().port()); }

// A board read at 1 connection while 16 connections sign up new accounts (a password hash
// each), in turn with the idle board read: vs_idle and over_idle_ms compare the p50s (goal:
// p50 <= 2 x idle + 2 ms, goal_p50_ms). signup_rps and signup_failures say what the flood got.
void BM_BoardReadDuringSignupFlood(benchmark::State& state) {
    for (auto _ : state) {
        const double load = benchtools::loadAverage();
        std::vector<double> signupRates;
        long signupFailures = 0;
        const auto [flooded, idle] = inTurn(
            [&] {
                benchtools::WrkRun flood = start(world().port(), 16, protocol::endpoints::account.path, "account");
                Round round = onService(1, protocol::endpoints::topscores.path, "topscores");
                const auto signups = flood.figures();
                signupRates.push_back(signups.rps);
                signupFailures += signups.failed + signups.errors;
                return round;
            },
            [&] { return onService(1, protocol::endpoints::topscores.path, "topscores"); });
        report(state, flooded, load);
        std::sort(signupRates.begin(), signupRates.end());
        state.counters["signup_rps"] = signupRates[signupRates.size() / 2];
        state.counters["signup_failures"] = static_cast<double>(signupFailures);
        state.counters["idle_p50_ms"] = idle.figures.p50ms;
        state.counters["vs_idle"] = flooded.figures.p50ms / idle.figures.p50ms;
        state.counters["over_idle_ms"] = flooded.figures.p50ms - idle.figures.p50ms;
        state.counters["goal_p50_ms"] = 2 * idle.figures.p50ms + 2;
    }
}

void connections(benchmark::internal::Benchmark* b) {
    b->Arg(1)->Arg(16)->Arg(64)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

void once(benchmark::internal::Benchmark* b) { b->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond); }

}  // namespace

BENCHMARK(BM_Topscores)->Apply(connections);
BENCHMARK(BM_Backup)->Apply(connections);
BENCHMARK(BM_TopscoresBesideBackups)->Apply(once);
BENCHMARK(BM_TopscoresBesideBackupsElsewhere)->Apply(once);
BENCHMARK(BM_BoardReadDuringSignupFlood)->Apply(once);
BENCHMARK_MAIN();

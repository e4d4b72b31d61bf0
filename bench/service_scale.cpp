// The boards at a million players: fills a PostgreSQL store with generated players (scores
// posted over the last 30 days), runs two zorbolt-service processes on it and measures
// "topscores" for every board, list and place on it, and "backup", with 64 keep-alive clients
// spread over both; then the same against one process on a SQLite store of 100,000 players,
// the reference. Prints requests per second and p50/p99 per kind, the processor time per
// request of the services and of the database server (so: requests per second per core), and
// the ratios.
// Not a Google Benchmark program: its unit is a whole service under load, not a function.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <ctime>
#include <functional>
#include <memory>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <libpq-fe.h>
#include <openssl/evp.h>

#include "bench/support/LoadTools.h"
#include "service/store/Store.h"
#include "tests/service/support/HttpClient.h"
#include "tests/support/ServiceOnDatabase.h"

namespace {

using Clock = std::chrono::steady_clock;
using service::UnixTime;

constexpr UnixTime kDay = 86400;
constexpr const char* kGame = "zorbo";
const std::filesystem::path kScript = std::filesystem::path(ZORBOLT_BENCH_DIR) / "wrk" / "requests.lua";

struct Options {
    long players = 1'000'000;
    long referencePlayers = 0;  // 0: as many as --players
    int clients = 64;
    double seconds = 3;  // per kind
    std::string db;      // empty: a cluster of the benchmark's own
    bool filled = false; // the database holds the players of an earlier run with the same count
    // Where the SQLite reference's filled file is kept between runs: copied from there when it
    // exists (its players must be --reference-players'), filled and kept there when not.
    std::filesystem::path sqliteFile;
    bool backupsOnly = false;  // only the backup runs: for looking into the write path
};

UnixTime dayOf(UnixTime t) { return t - t % kDay; }
// Monday 00:00 UTC: 1970-01-01 was a Thursday.
UnixTime weekOf(UnixTime t) {
    const UnixTime days = t / kDay;
    return (days - (days + 3) % 7) * kDay;
}

// One generated player: its key (32 hex digits, as the service issues them) and the best scores
// it posted, rising, at times over 30 days.
struct Player {
    std::string key;
    std::string publicId;
    std::vector<std::pair<double, UnixTime>> posts;
};

// Scores spread like an arcade game's: most players low, a long tail of good ones.
Player generate(long index, UnixTime now) {
    std::mt19937_64 rng(static_cast<std::uint64_t>(index) * 0x9E3779B97F4A7C15ull + 1);
    Player player;
    const auto hex = [&rng] {
        char text[33];
        std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(rng()),
                      static_cast<unsigned long long>(rng()));
        return std::string(text);
    };
    player.key = hex();
    player.publicId = hex();
    std::lognormal_distribution<double> height(7.0, 1.2);
    const int count = 1 + static_cast<int>(rng() % 3);
    double best = 0;
    UnixTime at = now - static_cast<UnixTime>(rng() % (30 * kDay));
    for (int i = 0; i < count; ++i) {
        best = std::max(best, std::floor(height(rng)));
        player.posts.emplace_back(best, at);
        at = std::min(now, at + static_cast<UnixTime>(rng() % (5 * kDay)));
    }
    return player;
}

void fail(const std::string& what) {
    std::fprintf(stderr, "bench_service_scale: %s\n", what.c_str());
    std::exit(1);
}

// Files the players through the store itself, as backups would, on many threads.
void fill(service::Store& store, long players, UnixTime now) {
    std::atomic<long> next{0};
    std::vector<std::thread> threads;
    const auto started = Clock::now();
    for (unsigned t = 0; t < std::max(4u, std::thread::hardware_concurrency()); ++t) {
        threads.emplace_back([&] {
            for (long i = next++; i < players; i = next++) {
                const Player p = generate(i, now);
                if (!store.addDevice({kGame, p.key, p.publicId, now}).ok()) fail("cannot add a device");
                for (const auto& [score, at] : p.posts) {
                    const service::ScorePost post{kGame, p.key, "Player " + std::to_string(i), "City", "Country",
                                                  "", score, at, dayOf(at), weekOf(at)};
                    if (const auto r = store.postScore(post); !r.ok()) fail("cannot post a score: " + r.detail);
                }
            }
        });
    }
    for (std::thread& t : threads) t.join();
    const double s = std::chrono::duration<double>(Clock::now() - started).count();
    std::printf("filled %ld players in %.0f s (%.0f players/s)\n", players, s, players / s);
}

// The devices at the top, middle and bottom of each board, from the generator's own record.
struct Probes {
    std::map<std::string, std::string> keys;  // "all top" -> device key
};

Probes probes(long players, UnixTime now) {
    struct Best {
        double score;
        UnixTime at;
        long index;
    };
    const UnixTime day = dayOf(now), week = weekOf(now);
    std::map<std::string, std::vector<Best>> boards;
    for (long i = 0; i < players; ++i) {
        const Player p = generate(i, now);
        const auto bestSince = [&](UnixTime since) {
            Best best{-1, 0, i};
            for (const auto& [score, at] : p.posts)
                if (at >= since && score > best.score) best = {score, at, i};
            return best;
        };
        for (const auto& [name, since] : {std::pair<const char*, UnixTime>{"all", 0}, {"weekly", week}, {"daily", day}}) {
            const Best best = bestSince(since);
            if (best.score >= 0) boards[name].push_back(best);
        }
    }
    Probes out;
    for (auto& [name, entries] : boards) {
        std::sort(entries.begin(), entries.end(), [](const Best& a, const Best& b) {
            return a.score != b.score ? a.score > b.score : a.at < b.at;
        });
        const std::size_t n = entries.size();
        out.keys[name + " top"] = generate(entries[std::min<std::size_t>(5, n - 1)].index, now).key;
        out.keys[name + " middle"] = generate(entries[n / 2].index, now).key;
        out.keys[name + " bottom"] = generate(entries[n - 1 - std::min<std::size_t>(5, n - 1)].index, now).key;
        std::printf("board %-6s %zu players\n", name.c_str(), n);
    }
    return out;
}

struct Secrets {
    std::string credential = "YmVuY2g6YmVuY2g=";
    std::string modulus, delement;
};

// A zorbolt-service process of the benchmark's, its request log on (to a file), as it runs.
// Prints how long it took to listen and to answer its first all-time board.
std::unique_ptr<servicetest::ServiceOnDatabase> startService(const std::string& db, const std::filesystem::path& dataDir,
                                                          const Secrets& secrets) {
    const auto started = Clock::now();
    auto process = std::make_unique<servicetest::ServiceOnDatabase>(servicetest::ServiceSetup{
        ZORBOLT_SERVICE_PROGRAM, db, dataDir, secrets.credential, secrets.modulus, secrets.delement,
        dataDir.string() + ".log", false, {}});
    if (!process->running()) fail("the service did not start on " + db);
    const double listening = std::chrono::duration<double>(Clock::now() - started).count();
    const auto board = servicetest::HttpClient(static_cast<std::uint16_t>(process->port()), secrets.credential)
                           .post("/Score.svc/Rest/topscores", R"({"game":"zorbo","report":"all","did":"","count":10,"asc":0,"cat":1})");
    if (!board.succeeded()) fail("the first board read failed: " + board.body);
    std::printf("%s: listening %.2f s after start, first all-time board %.2f s after start\n", dataDir.filename().c_str(),
                listening, std::chrono::duration<double>(Clock::now() - started).count());
    return process;
}

void printMemory(const char* what, const std::vector<pid_t>& processes, const char* when = "after the runs") {
    for (const pid_t pid : processes)
        std::printf("%s: %.0f MB resident %s (load %.1f)\n", what, benchtools::residentMegabytes(pid), when,
                    benchtools::loadAverage());
}

struct Figures {
    double rps = 0, p50 = 0, p99 = 0;
    long errors = 0;
    double serviceCpuMs = 0, databaseCpuMs = 0;  // processor time per request
};

// What is measured: the services' ports and processes, and the database whose server
// processes' time counts too (none for SQLite, which works inside the service).
struct Target {
    std::vector<int> ports;
    std::vector<pid_t> services;
    std::string db;
};

// The time of each server process serving the database's connections, by process id.
std::map<int, double> databaseCpu(const std::string& db) {
    std::map<int, double> cpu;
    if (db.empty()) return cpu;
    PGconn* conn = PQconnectdb(db.c_str());
    // Client backends only: after a fill, autovacuum works on the same database for a while.
    PGresult* result = PQexec(conn, "SELECT pid FROM pg_stat_activity WHERE datname = current_database()"
                                    " AND backend_type = 'client backend' AND pid <> pg_backend_pid()");
    for (int row = 0; PQresultStatus(result) == PGRES_TUPLES_OK && row < PQntuples(result); ++row) {
        const int pid = std::atoi(PQgetvalue(result, row, 0));
        cpu[pid] = benchtools::processorSeconds(pid);
    }
    PQclear(result);
    PQfinish(conn);
    return cpu;
}

double serviceCpu(const Target& target) {
    double total = 0;
    for (const pid_t pid : target.services) total += benchtools::processorSeconds(pid);
    return total;
}

// wrk with clients connections spread over the ports (one wrk per port, at once, 8 client
// threads in all, whatever the number of ports), for seconds, posting the bodies in turn: the
// rates add up, p50 and p99 are the worst port's.
Figures load(const Target& target, const Options& options, const Secrets& secrets, const std::string& path,
             const std::vector<std::string>& bodies, const std::filesystem::path& work) {
    const std::filesystem::path file = work / "bodies";
    {
        std::ofstream out(file);
        for (const std::string& body : bodies) out << body << "\n";
    }
    const double serviceBefore = serviceCpu(target);
    const std::map<int, double> databaseBefore = databaseCpu(target.db);
    const auto time = std::chrono::seconds(std::max(1L, std::lround(options.seconds)));
    const int perPort = std::max(1, options.clients / static_cast<int>(target.ports.size()));
    std::vector<std::unique_ptr<benchtools::WrkRun>> runs;
    for (const int port : target.ports)
        runs.push_back(std::make_unique<benchtools::WrkRun>(static_cast<std::uint16_t>(port), perPort, time, kScript,
                                                            std::vector<std::string>{path, file.string(),
                                                                                     "Basic " + secrets.credential},
                                                            std::max(1, 8 / static_cast<int>(target.ports.size()))));
    Figures f;
    long requests = 0;
    for (const auto& run : runs) {
        const benchtools::WrkFigures w = run->figures();
        if (!w.ran) fail("wrk did not run (is it installed?)");
        f.rps += w.rps;
        f.p50 = std::max(f.p50, w.p50ms);
        f.p99 = std::max(f.p99, w.p99ms);
        f.errors += w.failed + w.errors;
        requests += w.requests;
    }
    const double serviceTime = serviceCpu(target) - serviceBefore;
    double databaseTime = 0;
    for (const auto& [pid, seconds] : databaseCpu(target.db)) {
        const auto before = databaseBefore.find(pid);
        databaseTime += seconds - (before != databaseBefore.end() ? before->second : 0);
    }
    if (requests > 0) {
        f.serviceCpuMs = 1000 * serviceTime / static_cast<double>(requests);
        f.databaseCpuMs = 1000 * databaseTime / static_cast<double>(requests);
    }
    return f;
}

std::map<std::string, Figures> measure(const Target& ports, long players, const Options& options,
                                       const Secrets& secrets, UnixTime now, const std::filesystem::path& work) {
    const Probes where = probes(players, now);
    std::map<std::string, Figures> figures;
    printMemory("service", ports.services, "before the runs");
    for (const char* report : {"daily", "weekly", "all"}) {
        if (options.backupsOnly) break;
        for (const int cat : {1, 2}) {
            for (const char* place : {"top", "middle", "bottom"}) {
                const std::string key = where.keys.at(std::string(report) + " " + place);
                const std::string body = std::string("{\"game\":\"zorbo\",\"report\":\"") + report + "\",\"did\":\"" + key +
                                         "\",\"count\":10,\"asc\":0,\"cat\":" + std::to_string(cat) + "}";
                const std::string kind = std::string("topscores ") + report + " cat " + std::to_string(cat) + " " + place;
                figures[kind] = load(ports, options, secrets, "/Score.svc/Rest/topscores", {body}, work);
            }
        }
    }
    printMemory("service", ports.services, "after the board reads");
    // A run of players, each with a score that sometimes is a new best.
    std::vector<std::string> backups;
    for (long n = 0; n < 50'000; ++n) {
        const long index = (n * 104729L) % players;
        const Player p = generate(index, now);
        const double score = p.posts.back().first + static_cast<double>(n % 3 == 0 ? n % 500 : 0);
        backups.push_back("{\"game\":\"zorbo\",\"did\":\"" + p.key +
                          "\",\"name\":\"Player\",\"city\":\"City\",\"cont\":\"Country\","
                          "\"data\":\"c2NvcmU9MTIz\",\"scr\":" + std::to_string(static_cast<long>(score)) + "}");
    }
    figures["backup"] = load(ports, options, secrets, "/Score.svc/Rest/backup", backups, work);
    return figures;
}

// 64 random bytes in Base64: throwaway key texts for the benchmark's own services.
std::string randomKeyText() {
    unsigned char bytes[64];
    std::random_device random;
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(random());
    unsigned char text[89];
    EVP_EncodeBlock(text, bytes, sizeof bytes);
    return reinterpret_cast<char*>(text);
}

// A PostgreSQL cluster of the benchmark's own, with the server's durability settings.
class Cluster {
public:
    Cluster() : state_(std::filesystem::temp_directory_path() / ("zorbolt-bench-pg." + std::to_string(getpid()))) {
        ::setenv("ZORBOLT_PG_DURABLE", "1", 1);
        const std::string start = std::string(ZORBOLT_POSTGRES_CLUSTER) + " start " + state_.string() + " " +
                                  std::to_string(getpid());
        if (std::system(start.c_str()) != 0) fail("cannot start PostgreSQL");
        std::ifstream in(state_);
        std::getline(in, url_);
    }
    ~Cluster() {
        const std::string stop = std::string(ZORBOLT_POSTGRES_CLUSTER) + " stop " + state_.string();
        [[maybe_unused]] const int status = std::system(stop.c_str());
    }
    const std::string& url() const { return url_; }

private:
    std::filesystem::path state_;
    std::string url_;
};

void print(const std::string& title, const std::map<std::string, Figures>& figures,
           const std::map<std::string, Figures>* reference, const Figures& floor) {
    std::printf("\n%s (load average %.1f)\n%-34s %9s %8s %8s %7s %8s %8s %9s %9s%s\n", title.c_str(),
                benchtools::loadAverage(), "kind", "rps", "p50 ms", "p99 ms", "errors", "svc cpu", "db cpu", "rps/core",
                "rps/floor", reference ? "  rps/ref  p99/ref" : "");
    for (const auto& [kind, f] : figures) {
        const double perRequest = f.serviceCpuMs + f.databaseCpuMs;
        std::printf("%-34s %9.0f %8.2f %8.2f %7ld %8.3f %8.3f %9.0f %9.2f", kind.c_str(), f.rps, f.p50, f.p99, f.errors,
                    f.serviceCpuMs, f.databaseCpuMs, perRequest > 0 ? 1000 / perRequest : 0, f.rps / floor.rps);
        if (reference) {
            const Figures& r = reference->at(kind);
            std::printf("  %7.2f  %7.2f", f.rps / r.rps, f.p99 / r.p99);
        }
        std::printf("\n");
    }
}

// The floor of the HTTP path under the same load, just before a store's runs: nginx answering
// one fixed body.
Figures floorNow(const Options& options, const Secrets& secrets, const std::filesystem::path& work) {
    benchtools::NginxFloor nginx(work / "nginx", 8, R"({"status":"success","rank":"","list":[]})");
    if (!nginx.running()) fail("nginx is not installed or did not start (scripts/setup installs it)");
    const Figures floor = load({{nginx.port()}, {}, ""}, options, secrets, "/Score.svc/Rest/topscores",
                               {"{\"game\":\"zorbo\"}"}, work);
    std::printf("floor: nginx, 8 workers, a fixed answer, access log on: %.0f rps, p50 %.2f ms, p99 %.2f ms (load %.1f)\n",
                floor.rps, floor.p50, floor.p99, benchtools::loadAverage());
    return floor;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--players") options.players = std::atol(argv[i + 1]);
        else if (flag == "--reference-players") options.referencePlayers = std::atol(argv[i + 1]);
        else if (flag == "--clients") options.clients = std::atoi(argv[i + 1]);
        else if (flag == "--seconds") options.seconds = std::atof(argv[i + 1]);
        else if (flag == "--db") options.db = argv[i + 1];
        else if (flag == "--filled") options.filled = std::string(argv[i + 1]) == "1";
        else if (flag == "--sqlite-file") options.sqliteFile = argv[i + 1];
        else if (flag == "--backups-only") options.backupsOnly = std::string(argv[i + 1]) == "1";
        else fail("unknown option " + flag +
                  " (--players N --reference-players N --clients N --seconds S --db URL --filled 1"
                  " --sqlite-file PATH --backups-only 1)");
    }
    if (options.referencePlayers == 0) options.referencePlayers = options.players;
    std::signal(SIGPIPE, SIG_IGN);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // progress shows while it runs
    const UnixTime now = std::time(nullptr);
    Secrets secrets;
    secrets.modulus = randomKeyText();
    secrets.delement = randomKeyText();
    const std::filesystem::path work = std::filesystem::temp_directory_path() / ("zorbolt-bench." + std::to_string(getpid()));
    std::filesystem::create_directories(work);

    std::map<std::string, Figures> postgres, sqlite;
    Figures postgresFloor, sqliteFloor;
    {
        std::unique_ptr<Cluster> cluster;
        std::string url = options.db;
        if (url.empty()) {
            cluster = std::make_unique<Cluster>();
            url = cluster->url();
        }
        if (!options.filled) {
            // The fill does not wait for each commit to reach the disk; the measured runs do.
            std::string error;
            const std::string separator = url.find('?') == std::string::npos ? "?" : "&";
            auto store = service::openStore(url + separator + "options=-csynchronous_commit%3Doff", error);
            if (!store) fail(error);
            fill(*store, options.players, now);
        }
        const auto one = startService(url, work / "pg1", secrets), two = startService(url, work / "pg2", secrets);
        postgresFloor = floorNow(options, secrets, work);
        postgres = measure({{one->port(), two->port()}, {one->pid(), two->pid()}, url}, options.players, options,
                           secrets, now, work);
        printMemory("PostgreSQL process", {one->pid(), two->pid()});
    }
    {
        // SQLite waits for the disk on every write: the reference fills it on tmpfs, then moves
        // the file to the disk the services run on.
        const std::filesystem::path shm = "/dev/shm/zorbolt-bench-" + std::to_string(getpid()) + ".db";
        if (options.sqliteFile.empty() || !std::filesystem::exists(options.sqliteFile)) {
            {
                std::string error;
                auto store = service::openStore("sqlite:" + shm.string(), error);
                if (!store) fail(error);
                fill(*store, options.referencePlayers, now);
            }
            std::filesystem::copy_file(shm, work / "reference.db");
            if (!options.sqliteFile.empty()) std::filesystem::copy_file(shm, options.sqliteFile);
            // The file and what the store keeps beside it (its lock, a write-ahead log).
            for (const auto& entry : std::filesystem::directory_iterator(shm.parent_path()))
                if (entry.path().string().rfind(shm.string(), 0) == 0) std::filesystem::remove(entry.path());
        } else {
            std::filesystem::copy_file(options.sqliteFile, work / "reference.db");
        }
        const auto one = startService("sqlite:" + (work / "reference.db").string(), work / "sqlite", secrets);
        sqliteFloor = floorNow(options, secrets, work);
        sqlite = measure({{one->port()}, {one->pid()}, ""}, options.referencePlayers, options, secrets, now, work);
        printMemory("SQLite process", {one->pid()});
    }
    std::filesystem::remove_all(work);

    print("SQLite, one process, " + std::to_string(options.referencePlayers) + " players (reference)", sqlite, nullptr, sqliteFloor);
    print("PostgreSQL, two processes, " + std::to_string(options.players) + " players", postgres, &sqlite, postgresFloor);
    return 0;
}

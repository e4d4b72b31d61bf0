// The service's request rate and latency on loopback: "topscores" and "backup" with 1, 16 and
// 64 keep-alive clients against a service holding 100,000 players, and, in the same run, a
// minimal Beast server on as many threads answering one fixed JSON body: the floor of the HTTP
// path. Each client thread sends its next request as soon as the answer arrives, for a fixed
// time; the counters are requests per second, p50 and p99 latency, and the ratio to the floor.
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <atomic>
#include <map>
#include <random>
#include <thread>

#include "protocol/Endpoints.h"
#include "service/Service.h"
#include "support/HttpClient.h"
#include "support/RequestJson.h"
#include "support/TestSetup.h"

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using servicetest::HttpClient;
using servicetest::RequestJson;

constexpr int kPlayers = 100'000;
constexpr unsigned kServerThreads = 8;
constexpr auto kRunTime = std::chrono::seconds(2);

// The floor: accept, read a request, answer the same body, keep the connection.
class FloorServer {
public:
    FloorServer() : acceptor_(context_, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0)) {
        accept();
        for (unsigned i = 0; i < kServerThreads; ++i) threads_.emplace_back([this] { context_.run(); });
    }
    ~FloorServer() {
        context_.stop();
        for (std::thread& thread : threads_) thread.join();
    }
    std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

private:
    struct Connection : std::enable_shared_from_this<Connection> {
        beast::tcp_stream stream;
        beast::flat_buffer buffer;
        http::request<http::string_body> request;
        http::response<http::string_body> response;
        explicit Connection(tcp::socket socket) : stream(std::move(socket)) {}
        void read() {
            request = {};
            http::async_read(stream, buffer, request, [self = shared_from_this()](beast::error_code ec, std::size_t) {
                if (ec) return;
                self->response = {http::status::ok, self->request.version()};
                self->response.set(http::field::content_type, "application/json");
                self->response.keep_alive(self->request.keep_alive());
                self->response.body() = R"({"status":"success","rank":"","list":[]})";
                self->response.prepare_payload();
                http::async_write(self->stream, self->response, [self](beast::error_code ec, std::size_t) {
                    if (!ec) self->read();
                });
            });
        }
    };
    void accept() {
        acceptor_.async_accept(net::make_strand(context_), [this](beast::error_code ec, tcp::socket socket) {
            if (!ec) {
                socket.set_option(tcp::no_delay(true));
                std::make_shared<Connection>(std::move(socket))->read();
            }
            accept();
        });
    }
    net::io_context context_;
    tcp::acceptor acceptor_;
    std::vector<std::thread> threads_;
};

// A service with 100,000 players on the all-time board, each with a device, a best score and a
// history row: written straight into its SQLite file in one transaction, since 200,000
// requests would take longer than the benchmark itself.
class World {
public:
    World() {
        settings_.listen = "127.0.0.1:0";
        settings_.dataDir = temp_.path() / "data";
        settings_.credential = servicetest::kCredential;
        settings_.keyModulus = servicetest::kModulus;
        settings_.keyDelement = servicetest::kDelement;
        settings_.threads = kServerThreads;
        settings_.log = [](const std::string&) {};
        {
            service::Service creator(settings_);
            std::string error;
            if (!creator.start(error)) throw std::runtime_error(error);
        }
        populate(settings_.dataDir / "service.db");
        service_ = std::make_unique<service::Service>(settings_);
        std::string error;
        if (!service_->start(error)) throw std::runtime_error(error);
    }
    std::uint16_t port() const { return service_->port(); }
    static std::string deviceKey(int i) { return "bench-device-" + std::to_string(i); }

private:
    static void populate(const std::filesystem::path& file) {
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

    servicetest::TempDir temp_;
    service::ServiceSettings settings_;
    std::unique_ptr<service::Service> service_;
};

World& world() {
    static World instance;
    return instance;
}

struct Load {
    double rps = 0;
    double p50ms = 0;
    double p99ms = 0;
    std::size_t failures = 0;
};

using MakeRequest = std::function<std::pair<std::string, std::string>(std::mt19937& random)>;

Load run(std::uint16_t port, int clients, const MakeRequest& make) {
    std::vector<std::vector<double>> latencies(static_cast<std::size_t>(clients));
    std::atomic<std::size_t> failures{0};
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::chrono::steady_clock::time_point deadline;
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            std::mt19937 random(static_cast<unsigned>(c) + 1);
            HttpClient client(port, servicetest::kCredential);
            for (int i = 0; i < 5; ++i) {  // connect and warm up
                const auto [path, body] = make(random);
                client.post(path, body);
            }
            ++ready;
            while (!go) std::this_thread::yield();
            auto& mine = latencies[static_cast<std::size_t>(c)];
            mine.reserve(200'000);
            while (std::chrono::steady_clock::now() < deadline) {
                const auto [path, body] = make(random);
                const auto start = std::chrono::steady_clock::now();
                const auto reply = client.post(path, body);
                mine.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
                if (reply.status != 200) ++failures;
            }
        });
    }
    while (ready < clients) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto start = std::chrono::steady_clock::now();
    deadline = start + kRunTime;
    go = true;
    for (std::thread& thread : threads) thread.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::vector<double> all;
    for (const auto& mine : latencies) all.insert(all.end(), mine.begin(), mine.end());
    std::sort(all.begin(), all.end());
    Load load;
    load.failures = failures;
    if (all.empty()) return load;
    load.rps = static_cast<double>(all.size()) / seconds;
    load.p50ms = all[all.size() / 2];
    load.p99ms = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    return load;
}

std::map<int, double>& floorRates() {
    static std::map<int, double> rates;
    return rates;
}

void report(benchmark::State& state, const Load& load) {
    state.SetIterationTime(std::chrono::duration<double>(kRunTime).count());
    state.counters["rps"] = load.rps;
    state.counters["p50_ms"] = load.p50ms;
    state.counters["p99_ms"] = load.p99ms;
    state.counters["failures"] = static_cast<double>(load.failures);
    const double floor = floorRates()[static_cast<int>(state.range(0))];
    if (floor > 0) state.counters["of_floor"] = load.rps / floor;
}

void BM_Floor(benchmark::State& state) {
    static FloorServer server;
    const int clients = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const Load load = run(server.port(), clients, [](std::mt19937&) {
            return std::pair<std::string, std::string>(protocol::endpoints::topscores.path, R"({"game":"zorbo"})");
        });
        floorRates()[clients] = load.rps;
        report(state, load);
    }
}

void BM_Topscores(benchmark::State& state) {
    const std::uint16_t port = world().port();
    for (auto _ : state) {
        report(state, run(port, static_cast<int>(state.range(0)), [](std::mt19937& random) {
                   const int player = static_cast<int>(random() % kPlayers) + 1;
                   return std::pair<std::string, std::string>(
                       protocol::endpoints::topscores.path,
                       RequestJson().text("game", "zorbo").text("report", "all").text("did", World::deviceKey(player))
                           .integer("count", 10).integer("asc", 0).integer("cat", 1).str());
               }));
    }
}

void BM_Backup(benchmark::State& state) {
    const std::uint16_t port = world().port();
    for (auto _ : state) {
        report(state, run(port, static_cast<int>(state.range(0)), [](std::mt19937& random) {
                   const int player = static_cast<int>(random() % kPlayers) + 1;
                   return std::pair<std::string, std::string>(
                       protocol::endpoints::backup.path,
                       RequestJson().text("game", "zorbo").text("did", World::deviceKey(player))
                           .text("name", "Player " + std::to_string(player)).text("city", "City").text("cont", "Country")
                           .text("data", "eyJzY29yZSI6MTIzNCwiZ2FtZWNvdW50IjoxMiwic291bmQiOiIxIn0=")
                           .number("scr", static_cast<double>(random() % 1'000'000)).str());
               }));
    }
}

void clients(benchmark::internal::Benchmark* b) {
    b->Arg(1)->Arg(16)->Arg(64)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_Floor)->Apply(clients);
BENCHMARK(BM_Topscores)->Apply(clients);
BENCHMARK(BM_Backup)->Apply(clients);
BENCHMARK_MAIN();

// A real PostgreSQL server for tests, never the machine's own: the cluster that ctest's fixture
// started (ZORBOLT_TEST_POSTGRES names its state file), or, for a test program run by hand, a
// cluster of this process's own, started on first use and stopped when the process ends (its
// watcher stops it when the process is killed). Each test takes a fresh database in it.
// Depends on libpq and tests/support/postgres-cluster.
#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

#include <libpq-fe.h>

#ifndef ZORBOLT_POSTGRES_CLUSTER
#error "ZORBOLT_POSTGRES_CLUSTER must name tests/support/postgres-cluster"
#endif

namespace pgtest {

namespace detail {

// The URL of line 1 of a state file that postgres-cluster wrote.
inline std::string readUrl(const std::string& state) {
    std::ifstream in(state);
    std::string url;
    std::getline(in, url);
    if (url.empty()) throw std::runtime_error("no test PostgreSQL cluster in " + state);
    return url;
}

class OwnCluster {
public:
    explicit OwnCluster(std::string state = "/tmp/zorbolt-pg-state." + std::to_string(getpid())) : state_(std::move(state)) {
        const std::string start = std::string(ZORBOLT_POSTGRES_CLUSTER) + " start " + state_ + " " + std::to_string(getpid());
        if (std::system(start.c_str()) != 0) throw std::runtime_error("cannot start a test PostgreSQL cluster");
        url_ = readUrl(state_);
    }
    ~OwnCluster() {
        // When this fails, the watcher removes the cluster once this process is gone.
        const std::string stop = std::string(ZORBOLT_POSTGRES_CLUSTER) + " stop " + state_;
        [[maybe_unused]] const int status = std::system(stop.c_str());
    }
    const std::string& url() const { return url_; }
    // Restarts the server, shutting down "fast" or "immediate"; false when that failed.
    bool restart(const std::string& mode) const {
        const std::string restart = std::string(ZORBOLT_POSTGRES_CLUSTER) + " restart " + state_ + " " + mode;
        return std::system(restart.c_str()) == 0;
    }

private:
    std::string state_;
    std::string url_;
};

inline void execute(const std::string& url, const std::string& sql) {
    PGconn* conn = PQconnectdb(url.c_str());
    std::string error;
    if (PQstatus(conn) != CONNECTION_OK) {
        error = PQerrorMessage(conn);
    } else {
        PGresult* result = PQexec(conn, sql.c_str());
        if (PQresultStatus(result) != PGRES_COMMAND_OK && PQresultStatus(result) != PGRES_TUPLES_OK)
            error = PQresultErrorMessage(result);
        PQclear(result);
    }
    PQfinish(conn);
    if (!error.empty()) throw std::runtime_error("test PostgreSQL: " + error);
}

}  // namespace detail

// A cluster of one test's own, for a test that restarts the server under a service while the
// shared cluster serves the other tests; state names the file its URL is kept in.
using PrivateCluster = detail::OwnCluster;

// The maintenance database's URL ("postgresql:///postgres?host=…&user=…").
inline const std::string& clusterUrl() {
    static const std::string url = [] {
        if (const char* state = std::getenv("ZORBOLT_TEST_POSTGRES"); state != nullptr && *state != '\0')
            return detail::readUrl(state);
        static detail::OwnCluster own;
        return own.url();
    }();
    return url;
}

// A fresh, empty database for one test, dropped when it goes.
class TestDatabase {
public:
    TestDatabase() {
        static std::atomic<int> counter{0};
        name_ = "t" + std::to_string(getpid()) + "_" + std::to_string(counter++) + "_" +
                std::to_string(std::random_device{}() % 100000);
        detail::execute(maintenanceUrl_, "CREATE DATABASE " + name_);
        url_ = maintenanceUrl_;
        url_.replace(url_.find("/postgres?"), 10, "/" + name_ + "?");
    }
    ~TestDatabase() {
        try {
            detail::execute(maintenanceUrl_, "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
        } catch (const std::exception&) {
            // The cluster goes at the end of the run anyway.
        }
    }
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    const std::string& url() const { return url_; }
    // Runs SQL of the test's own (no outside input) on this database.
    void execute(const std::string& sql) const { detail::execute(url_, sql); }

private:
    // A copy: a database kept until the program's end outlives the static URL.
    const std::string maintenanceUrl_ = clusterUrl();
    std::string name_;
    std::string url_;
};

}  // namespace pgtest

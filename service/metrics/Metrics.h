// The service's numbers in Prometheus' text exposition format: requests by command and outcome,
// their latency, the store's commits and their batch sizes, limits hit by kind, and gauges read
// when scraped (open connections, board sizes, ...). Counting is lock-free, for the request
// path; the set of commands, outcomes and limit kinds is fixed when the registry is made, so a
// request can never add a label value. Depends on nothing.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace service {

// Counts of observations at or under each bound, with their sum.
class Histogram {
public:
    explicit Histogram(const std::vector<double>& bounds);
    void observe(double value);
    // The _bucket, _sum and _count lines of one series; labels is "" or `name="value",...`.
    void write(std::string& out, const std::string& name, const std::string& labels) const;

private:
    const std::vector<double>& bounds_;
    std::unique_ptr<std::atomic<std::uint64_t>[]> buckets_;  // not cumulative; +Inf last
    std::atomic<double> sum_{0};
};

// A value read when scraped, with its labels.
struct GaugeSample {
    std::string labels;  // `name="value",...`, escaped (see label())
    double value = 0;
};

class Metrics {
public:
    Metrics(std::vector<std::string> commands, std::vector<std::string> outcomes, std::vector<std::string> limitKinds,
            std::string version);

    // An unknown command or outcome counts as "unknown".
    void request(std::string_view command, std::string_view outcome, double seconds);
    void commit(double seconds, std::size_t writes);
    void limitHit(std::string_view kind);
    // Read at each scrape, on the scraping thread; name without the prefix.
    void gauge(std::string name, std::string help, std::function<std::vector<GaugeSample>()> read);

    std::string exposition() const;

    // `name="value"` with the value escaped as the format asks.
    static std::string label(std::string_view name, std::string_view value);

private:
    std::size_t indexOf(const std::vector<std::string>& names, std::string_view name) const;

    struct Gauge {
        std::string name;
        std::string help;
        std::function<std::vector<GaugeSample>()> read;
    };
    const std::vector<std::string> commands_;  // "unknown" last
    const std::vector<std::string> outcomes_;
    const std::vector<std::string> limitKinds_;
    const std::string version_;
    const double startTime_;
    std::unique_ptr<std::atomic<std::uint64_t>[]> requests_;  // command * outcomes + outcome
    std::vector<std::unique_ptr<Histogram>> latency_;          // by command
    std::unique_ptr<std::atomic<std::uint64_t>[]> limits_;
    Histogram commitSeconds_;
    Histogram commitWrites_;
    mutable std::mutex gaugesLock_;
    std::vector<Gauge> gauges_;
};

}  // namespace service

/*
 * Counts events in atomics and turns them into Prometheus text on demand. Names are resolved to
 * array indexes through lists fixed at construction, so recording needs neither a lock nor an
 * allocation. exposition() reads the counters one by one while others may still be adding to them,
 * so its families need not reflect the same instant. Gauges are different: they store a function,
 * kept under gaugesLock_ and called at each scrape.
 */
#include "service/metrics/Metrics.h"

#include <algorithm>
#include <charconv>
#include <chrono>

namespace service {
namespace {

// Both lists must stay in ascending order for the binary search in observe(). Histograms keep a
// reference to them, not a copy.
const std::vector<double> kSecondsBounds{0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10};
const std::vector<double> kWritesBounds{1, 2, 4, 8, 16, 32, 64, 128, 256};

// The shortest text that reads back as the same number, without an exponent ("0.0005").
std::string numberText(double value) {
    // Large enough for any finite double in fixed notation: the largest has 309 digits before the
    // point, the smallest need some 325 characters, so the error code of to_chars is not looked
    // at.
    char text[400];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed).ptr;
    return std::string(text, end);
}

// The format wants these two lines once per metric name, ahead of its samples. The help text is
// written as it is, so it must hold no newline or backslash.
void family(std::string& out, const std::string& name, const char* type, const std::string& help) {
    out += "# HELP " + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

// indexOf() relies on this entry being last, and on the list never being empty.
std::vector<std::string> withUnknown(std::vector<std::string> names) {
    names.push_back("unknown");
    return names;
}

}  // namespace

// One bucket more than there are bounds, for values above the last. bounds is kept by reference,
// so the caller's vector must outlive the histogram.
Histogram::Histogram(const std::vector<double>& bounds)
    : bounds_(bounds), buckets_(std::make_unique<std::atomic<std::uint64_t>[]>(bounds.size() + 1)) {}

void Histogram::observe(double value) {
    // Finds the first bound not below the value, so a value equal to a bound counts under it, as
    // "le" asks. With kSecondsBounds 0.001 goes to bucket 1, 0.003 to bucket 3 (0.005), and 12 to
    // bucket 14, which is +Inf.
    const auto bucket = std::lower_bound(bounds_.begin(), bounds_.end(), value) - bounds_.begin();
    // Relaxed order is enough: no other data is published through these counters. A scrape may see
    // the bucket raised before the sum.
    buckets_[static_cast<std::size_t>(bucket)].fetch_add(1, std::memory_order_relaxed);
    sum_.fetch_add(value, std::memory_order_relaxed);
}

void Histogram::write(std::string& out, const std::string& name, const std::string& labels) const {
    const std::string prefix = labels.empty() ? std::string() : labels + ",";
    std::uint64_t cumulative = 0;
    for (std::size_t i = 0; i <= bounds_.size(); ++i) {
        // Buckets are stored apart and summed only here, which keeps observe() to a single bucket:
        // stored counts of 2, 0 and 3 are written as 2, 2 and 5.
        cumulative += buckets_[i].load(std::memory_order_relaxed);
        const std::string bound = i == bounds_.size() ? "+Inf" : numberText(bounds_[i]);
        out += name + "_bucket{" + prefix + "le=\"" + bound + "\"} " + std::to_string(cumulative) + "\n";
    }
    const std::string braces = labels.empty() ? std::string() : "{" + labels + "}";
    out += name + "_sum" + braces + " " + numberText(sum_.load(std::memory_order_relaxed)) + "\n";
    // The count as the buckets summed, so that a scrape between two increments agrees with itself.
    out += name + "_count" + braces + " " + std::to_string(cumulative) + "\n";
}

// Members are initialised in the order the class declares them: the name lists must stay declared
// before requests_ and limits_, whose sizes come from them.
Metrics::Metrics(std::vector<std::string> commands, std::vector<std::string> outcomes, std::vector<std::string> limitKinds,
                 std::string version)
    : commands_(withUnknown(std::move(commands))),
      outcomes_(withUnknown(std::move(outcomes))),
      limitKinds_(withUnknown(std::move(limitKinds))),
      version_(std::move(version)),
      startTime_(std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count()),
      requests_(std::make_unique<std::atomic<std::uint64_t>[]>(commands_.size() * outcomes_.size())),
      limits_(std::make_unique<std::atomic<std::uint64_t>[]>(limitKinds_.size())),
      commitSeconds_(kSecondsBounds),
      commitWrites_(kWritesBounds) {
    // Held by pointer because a Histogram contains an atomic and so can't be moved into a vector.
    for (std::size_t i = 0; i < commands_.size(); ++i) latency_.push_back(std::make_unique<Histogram>(kSecondsBounds));
}

std::size_t Metrics::indexOf(const std::vector<std::string>& names, std::string_view name) const {
    // The search leaves out the last entry and returns its position when nothing matches, so a
    // name not listed lands on "unknown" without a separate test.
    const auto found = std::find(names.begin(), names.end() - 1, name);
    return static_cast<std::size_t>(found - names.begin());
}

void Metrics::request(std::string_view command, std::string_view outcome, double seconds) {
    const std::size_t c = indexOf(commands_, command);
    // The table is flat, one row of outcomes per command: with 6 outcomes, command 2 and outcome 3
    // share slot 2 * 6 + 3 = 15. exposition() must use the same formula.
    requests_[c * outcomes_.size() + indexOf(outcomes_, outcome)].fetch_add(1, std::memory_order_relaxed);
    latency_[c]->observe(seconds);
}

void Metrics::commit(double seconds, std::size_t writes) {
    commitSeconds_.observe(seconds);
    commitWrites_.observe(static_cast<double>(writes));
}

void Metrics::limitHit(std::string_view kind) { limits_[indexOf(limitKinds_, kind)].fetch_add(1, std::memory_order_relaxed); }

// read is called with gaugesLock_ held, so it must not call gauge() or exposition() on this
// object: that would deadlock. Each name should be registered once, or its family is written
// twice.
void Metrics::gauge(std::string name, std::string help, std::function<std::vector<GaugeSample>()> read) {
    const std::lock_guard lock(gaugesLock_);
    gauges_.push_back(Gauge{"zorbolt_" + name, std::move(help), std::move(read)});
}

std::string Metrics::label(std::string_view name, std::string_view value) {
    std::string text = std::string(name) + "=\"";
    // Only the value is escaped; the name must already be a valid label name.
    for (const char c : value) {
        if (c == '\\') text += "\\\\";
        else if (c == '"') text += "\\\"";
        else if (c == '\n') text += "\\n";
        else text += c;
    }
    return text + "\"";
}

std::string Metrics::exposition() const {
    std::string out;
    family(out, "zorbolt_requests_total", "counter", "Requests answered, by command and outcome.");
    for (std::size_t c = 0; c < commands_.size(); ++c) {
        for (std::size_t o = 0; o < outcomes_.size(); ++o) {
            const std::uint64_t n = requests_[c * outcomes_.size() + o].load(std::memory_order_relaxed);
            // Pairs that never occurred are left out to keep the text short; limits, below, are
            // written even at 0.
            if (n == 0) continue;
            out += "zorbolt_requests_total{" + label("command", commands_[c]) + "," + label("outcome", outcomes_[o]) + "} " +
                   std::to_string(n) + "\n";
        }
    }
    family(out, "zorbolt_request_duration_seconds", "histogram", "Time from a request's arrival to its answer, by command.");
    for (std::size_t c = 0; c < commands_.size(); ++c)
        latency_[c]->write(out, "zorbolt_request_duration_seconds", label("command", commands_[c]));
    family(out, "zorbolt_store_commit_duration_seconds", "histogram", "Time the store's writer took to commit a batch of writes.");
    commitSeconds_.write(out, "zorbolt_store_commit_duration_seconds", "");
    family(out, "zorbolt_store_commit_batch_writes", "histogram", "Writes committed together in one batch.");
    commitWrites_.write(out, "zorbolt_store_commit_batch_writes", "");
    family(out, "zorbolt_limits_hit_total", "counter", "Requests refused by a limit, by the limit's kind.");
    for (std::size_t k = 0; k < limitKinds_.size(); ++k)
        out += "zorbolt_limits_hit_total{" + label("kind", limitKinds_[k]) + "} " +
               std::to_string(limits_[k].load(std::memory_order_relaxed)) + "\n";
    {
        // Held while every gauge is read, so a slow reader delays other scrapes and registrations
        // too.
        const std::lock_guard lock(gaugesLock_);
        for (const Gauge& gauge : gauges_) {
            family(out, gauge.name, "gauge", gauge.help);
            for (const GaugeSample& sample : gauge.read())
                out += gauge.name + (sample.labels.empty() ? std::string() : "{" + sample.labels + "}") + " " +
                       numberText(sample.value) + "\n";
        }
    }
    family(out, "zorbolt_process_start_time_seconds", "gauge", "When the service started, in seconds since 1970 (UTC).");
    out += "zorbolt_process_start_time_seconds " + numberText(startTime_) + "\n";
    family(out, "zorbolt_build_info", "gauge", "The service's build; always 1.");
    out += "zorbolt_build_info{" + label("version", version_) + "} 1\n";
    return out;
}

}  // namespace service

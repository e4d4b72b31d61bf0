// The metrics registry's exposition: a value on a bucket's bound counts in that bucket, buckets
// add up, unknown label values fall to "unknown", label values are escaped.
#include <gtest/gtest.h>

#include "service/metrics/Metrics.h"

namespace {

using service::Metrics;

TEST(MetricsTest, ABucketHoldsWhatIsAtOrUnderItsBoundAndBucketsAddUp) {
    Metrics metrics({"backup"}, {"success"}, {}, "test");
    // Buckets are cumulative, so each sample counts in its own bucket and in every larger one:
    // 0.001 sits on a bound and counts there, 0.0010001 first shows at 0.0025, 0.3 at 0.5, and 20
    // only at +Inf, giving 1, 2, 3 and 4.
    for (const double seconds : {0.001, 0.0010001, 0.3, 20.0}) metrics.request("backup", "success", seconds);
    const std::string text = metrics.exposition();
    const struct {
        const char* line;
    } expected[] = {
        {"zorbolt_request_duration_seconds_bucket{command=\"backup\",le=\"0.0005\"} 0\n"},
        {"zorbolt_request_duration_seconds_bucket{command=\"backup\",le=\"0.001\"} 1\n"},
        {"zorbolt_request_duration_seconds_bucket{command=\"backup\",le=\"0.0025\"} 2\n"},
        {"zorbolt_request_duration_seconds_bucket{command=\"backup\",le=\"0.5\"} 3\n"},
        {"zorbolt_request_duration_seconds_bucket{command=\"backup\",le=\"10\"} 3\n"},
        {"zorbolt_request_duration_seconds_bucket{command=\"backup\",le=\"+Inf\"} 4\n"},
        {"zorbolt_request_duration_seconds_count{command=\"backup\"} 4\n"},
        {"zorbolt_requests_total{command=\"backup\",outcome=\"success\"} 4\n"},
    };
    // Each expected line ends in a newline, so a count of 1 cannot match the start of 10 or 12.
    for (const auto& e : expected) EXPECT_NE(text.find(e.line), std::string::npos) << e.line << text;
}

TEST(MetricsTest, UnknownLabelValuesCountAsUnknownAndValuesAreEscaped) {
    Metrics metrics({"login"}, {"denied"}, {"login-uid"}, "v\"1\\2\n");
    // Each request has one unlisted label and one listed, which shows that the fallback replaces
    // only the bad label and keeps the other.
    metrics.request("no-such-command", "denied", 0.01);
    metrics.request("login", "no-such-outcome", 0.01);
    metrics.limitHit("made-up");
    const std::string text = metrics.exposition();
    EXPECT_NE(text.find("zorbolt_requests_total{command=\"unknown\",outcome=\"denied\"} 1\n"), std::string::npos);
    EXPECT_NE(text.find("zorbolt_requests_total{command=\"login\",outcome=\"unknown\"} 1\n"), std::string::npos);
    EXPECT_NE(text.find("zorbolt_limits_hit_total{kind=\"unknown\"} 1\n"), std::string::npos);
    // A listed kind is exposed at 0 before its first hit, and the made-up one must not have raised
    // it.
    EXPECT_NE(text.find("zorbolt_limits_hit_total{kind=\"login-uid\"} 0\n"), std::string::npos);
    // The version holds a quote, a backslash and a real newline; each must come out as a
    // two-character escape, keeping the sample on one line.
    EXPECT_NE(text.find("zorbolt_build_info{version=\"v\\\"1\\\\2\\n\"} 1\n"), std::string::npos) << text;
}

}  // namespace

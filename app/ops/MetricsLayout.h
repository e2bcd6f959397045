#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

// Where each count of the service's metrics lies in the shared counter file
// (SharedCounters.h). The layout is fixed: a change to it changes
// kMetricsLayoutVersion, and a file of another version is made anew.
namespace metrics_layout {

inline constexpr std::uint64_t kVersion = 5;

// The label "report": the two reports, the status paths and the catalogue.
inline constexpr std::array<std::string_view, 6> kReports = {"T", "C", "live", "ready", "metrics", "catalogo"};
// The label "status": the class of the answer's status.
inline constexpr std::array<std::string_view, 3> kStatusClasses = {"2xx", "4xx", "5xx"};
// The label "failure": whose failure a failed request's was (AnswerFacts.h).
inline constexpr std::array<std::string_view, 3> kFailures = {"none", "client", "service"};
// The label "reason" of a 503 refusal (EServiceBusy::Reason).
inline constexpr std::array<std::string_view, 3> kRefusals = {"busy", "queue", "threads"};
// The upper bounds, in seconds, of the request duration histogram's
// buckets; the last bucket, +Inf, follows them.
inline constexpr std::array<double, 12> kBuckets = {0.005, 0.01, 0.025, 0.05, 0.1, 0.25,
                                                    0.5,   1,    2.5,   5,    10,  30};

// Counts of answers by report, status class and failure.
inline constexpr std::size_t kRequests = 0;
inline constexpr std::size_t RequestsAt(std::size_t report, std::size_t status, std::size_t failure) {
  return kRequests + (report * kStatusClasses.size() + status) * kFailures.size() + failure;
}
// Per report: the count of each bucket alone (not cumulative), +Inf last,
// then the sum of the durations in microseconds, then the count.
inline constexpr std::size_t kDurationWords = kBuckets.size() + 3;
inline constexpr std::size_t kDurations = kRequests + kReports.size() * kStatusClasses.size() * kFailures.size();
inline constexpr std::size_t DurationAt(std::size_t report, std::size_t word) {
  return kDurations + report * kDurationWords + word;
}
inline constexpr std::size_t kDurationSum = kBuckets.size() + 1;
inline constexpr std::size_t kDurationCount = kBuckets.size() + 2;
inline constexpr std::size_t kRefused = kDurations + kReports.size() * kDurationWords;
inline constexpr std::size_t kDeadlines = kRefused + kRefusals.size();
inline constexpr std::size_t kRetries = kDeadlines + 1;
inline constexpr std::size_t kConnectionOpens = kRetries + 1;
inline constexpr std::size_t kConnectionFailures = kConnectionOpens + 1;
inline constexpr std::size_t kAnswerBytes = kConnectionFailures + 1;
inline constexpr std::size_t kRowsRead = kAnswerBytes + 1;
// The time requests waited between the web server and a persistent
// process: a histogram of the request duration's buckets and words.
inline constexpr std::size_t kQueueWait = kRowsRead + 1;
inline constexpr std::size_t kCount = kQueueWait + kDurationWords;

}  // namespace metrics_layout

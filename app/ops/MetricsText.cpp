#include "app/ops/MetricsText.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "app/ops/MetricsLayout.h"

namespace {

using namespace metrics_layout;

void Describe(std::string& text, std::string_view name, std::string_view type, std::string_view help) {
  text.append("# HELP ").append(name).append(" ").append(help).append("\n");
  text.append("# TYPE ").append(name).append(" ").append(type).append("\n");
}

void Sample(std::string& text, std::string_view name, std::string_view labels, std::uint64_t value) {
  text.append(name);
  if (!labels.empty()) text.append("{").append(labels).append("}");
  text.append(" ").append(std::to_string(value)).append("\n");
}

std::string Label(std::string_view name, std::string_view value) {
  return std::string(name) + "=\"" + std::string(value) + "\"";
}

// A bucket bound as Prometheus clients write it: the shortest decimal.
std::string Bound(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", seconds);
  return text;
}

std::string Seconds(std::uint64_t microseconds) {
  char text[48];
  std::snprintf(text, sizeof text, "%llu.%06llu", static_cast<unsigned long long>(microseconds / 1000000),
                static_cast<unsigned long long>(microseconds % 1000000));
  return text;
}

// The series of one histogram in the layout's form of a request duration,
// its words from `first`, with `labels` (empty or "name=\"value\"").
void Histogram(std::string& text, const std::string& name, const std::string& labels, std::size_t first,
               const std::function<std::uint64_t(std::size_t index)>& value) {
  const std::string prefix = labels.empty() ? "" : labels + ",";
  // The count is read once, first; a bucket counted after it (an answer
  // being counted now) is left for the next scrape, so that the buckets
  // never pass the count and "+Inf" is the count, as the format asks.
  const std::uint64_t count = value(first + kDurationCount);
  std::uint64_t cumulative = 0;
  for (std::size_t b = 0; b < kBuckets.size(); ++b) {
    cumulative += value(first + b);
    Sample(text, name + "_bucket", prefix + Label("le", Bound(kBuckets[b])), std::min(cumulative, count));
  }
  Sample(text, name + "_bucket", prefix + Label("le", "+Inf"), count);
  text.append(name).append("_sum");
  if (!labels.empty()) text.append("{").append(labels).append("}");
  text.append(" ").append(Seconds(value(first + kDurationSum))).append("\n");
  Sample(text, name + "_count", labels, count);
}

}  // namespace

std::string MetricsText(const std::function<std::uint64_t(std::size_t index)>& value) {
  std::string text;
  const std::string requests = "wsxmldorvik_requests_total";
  Describe(text, requests, "counter", "Answers by report or status path, status class and whose failure it was.");
  for (std::size_t r = 0; r < kReports.size(); ++r)
    for (std::size_t s = 0; s < kStatusClasses.size(); ++s)
      for (std::size_t f = 0; f < kFailures.size(); ++f)
        Sample(text, requests,
               Label("report", kReports[r]) + "," + Label("status", kStatusClasses[s]) + "," +
                   Label("failure", kFailures[f]),
               value(RequestsAt(r, s, f)));

  const std::string duration = "wsxmldorvik_request_duration_seconds";
  Describe(text, duration, "histogram", "Time from the start of a request's work to its answer written.");
  for (std::size_t r = 0; r < kReports.size(); ++r)
    Histogram(text, duration, Label("report", kReports[r]), DurationAt(r, 0), value);

  const std::string queueWait = "wsxmldorvik_queue_wait_seconds";
  Describe(text, queueWait, "histogram",
           "Time a request waited from the web server's receiving it (WSXML_REQUEST_START) to a persistent process "
           "taking it up.");
  Histogram(text, queueWait, "", kQueueWait, value);

  const std::string refused = "wsxmldorvik_refused_total";
  Describe(text, refused, "counter", "Requests refused with 503, by reason.");
  for (std::size_t i = 0; i < kRefusals.size(); ++i) Sample(text, refused, Label("reason", kRefusals[i]), value(kRefused + i));

  const struct {
    const char* name;
    const char* help;
    std::size_t index;
  } single[] = {
      {"wsxmldorvik_deadline_expired_total", "Requests stopped at their time limit (WSXML_REQUEST_TIMEOUT).",
       kDeadlines},
      {"wsxmldorvik_retries_total", "Requests answered once more after their database connection was lost.",
       kRetries},
      {"wsxmldorvik_connection_opens_total", "Database connections opened (a kept one reused is not counted).",
       kConnectionOpens},
      {"wsxmldorvik_connection_failures_total", "Database connections that could not be opened.",
       kConnectionFailures},
      {"wsxmldorvik_answer_bytes_total", "Bytes of the answers written, header and body.", kAnswerBytes},
      {"wsxmldorvik_rows_read_total", "Rows read from the database.", kRowsRead},
  };
  for (const auto& metric : single) {
    Describe(text, metric.name, "counter", metric.help);
    Sample(text, metric.name, {}, value(metric.index));
  }
  return text;
}

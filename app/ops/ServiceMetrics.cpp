#include "app/ops/ServiceMetrics.h"

#include <algorithm>
#include <stdexcept>

#include "app/http/CataloguePath.h"
#include "app/ops/MetricsLayout.h"
#include "app/ops/MetricsText.h"
#include "model/AsciiText.h"

namespace {

using namespace metrics_layout;

template <std::size_t N>
std::size_t IndexOf(const std::array<std::string_view, N>& names, std::string_view name, std::size_t otherwise) {
  const auto found = std::find(names.begin(), names.end(), name);
  return found == names.end() ? otherwise : static_cast<std::size_t>(found - names.begin());
}

std::size_t StatusClass(int status) { return status < 400 ? 0 : status < 500 ? 1 : 2; }

std::size_t Bucket(double seconds) {
  const auto bound = std::lower_bound(kBuckets.begin(), kBuckets.end(), seconds);
  return static_cast<std::size_t>(bound - kBuckets.begin());
}

}  // namespace

TServiceMetrics::TServiceMetrics()
    : startedAt_(std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count()) {}

void TServiceMetrics::Use(const std::string& slotFolder) {
  if (counters_ && folder_ == slotFolder && counters_->Intact()) return;
  Stop();
  try {
    if (poolMember_) pool_ = std::make_unique<TPoolMembership>(slotFolder);
    counters_.emplace(slotFolder, "metrics", kVersion, kCount);
    folder_ = slotFolder;
    problem_.clear();
  } catch (const std::runtime_error& error) {
    pool_.reset();
    problem_ = error.what();
    throw;
  }
}

void TServiceMetrics::KeepIntact() {
  if (!counters_ || counters_->Intact()) return;
  const std::string folder = folder_;
  try {
    Use(folder);
  } catch (const std::runtime_error&) {
    // Nothing is counted; /metrics says why.
  }
}

void TServiceMetrics::Stop() {
  counters_.reset();
  pool_.reset();
  folder_.clear();
}

void TServiceMetrics::CountAnswer(std::string_view report, const TAnswerFacts& facts,
                                  std::chrono::steady_clock::duration elapsed) {
  if (!counters_) return;
  const std::size_t r = IndexOf(kReports, report, 0);
  const auto failure = static_cast<std::size_t>(facts.Failure);
  counters_->Add(RequestsAt(r, StatusClass(facts.Status), failure));
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
  const auto microseconds = static_cast<std::uint64_t>(std::max<decltype(micros)>(micros, 0));
  counters_->Add(DurationAt(r, Bucket(static_cast<double>(microseconds) / 1e6)));
  counters_->Add(DurationAt(r, kDurationSum), microseconds);
  counters_->Add(DurationAt(r, kDurationCount));
  counters_->Add(kAnswerBytes, facts.Bytes);
  if (rowsReadSoFar_) {
    // The rows read since the last answer counted: a process serves one
    // request at a time.
    const std::uint64_t rows = rowsReadSoFar_();
    counters_->Add(kRowsRead, rows - rowsCounted_.exchange(rows));
  }
  if (facts.Status == 503 && !facts.Refusal.empty()) CountRefusal(facts.Refusal);
}

void TServiceMetrics::CountRefusal(std::string_view reason) {
  if (counters_) counters_->Add(kRefused + IndexOf(kRefusals, reason, 0));
}

void TServiceMetrics::CountDeadline() {
  if (counters_) counters_->Add(kDeadlines);
}

void TServiceMetrics::CountRetry() {
  if (counters_) counters_->Add(kRetries);
}

void TServiceMetrics::CountRowsFrom(std::uint64_t (*rowsReadSoFar)()) {
  rowsReadSoFar_ = rowsReadSoFar;
  rowsCounted_ = rowsReadSoFar();
}

void TServiceMetrics::CountQueueWait(std::chrono::milliseconds queued) {
  if (!counters_) return;
  const auto milliseconds = static_cast<std::uint64_t>(std::max<std::int64_t>(queued.count(), 0));
  counters_->Add(kQueueWait + Bucket(static_cast<double>(milliseconds) / 1e3));
  counters_->Add(kQueueWait + kDurationSum, milliseconds * 1000);
  counters_->Add(kQueueWait + kDurationCount);
}

std::shared_ptr<const TPoolMembership::TBusy> TServiceMetrics::Busy() const {
  if (!pool_) return nullptr;
  return pool_->Busy();
}

void TServiceMetrics::CountConnectionOpen(bool opened) {
  if (counters_) counters_->Add(opened ? kConnectionOpens : kConnectionFailures);
}

std::optional<std::string> TServiceMetrics::Text() const {
  if (!counters_) return std::nullopt;
  return MetricsText([this](std::size_t index) { return counters_->Value(index); }) +
         PoolMetricsText(ReadPoolState(folder_), startedAt_);
}

std::string_view ReportLabel(std::string_view pathInfo, bool statusPaths, bool catalogue) {
  if (statusPaths)
    for (std::string_view path : {"live", "ready", "metrics"})
      if (pathInfo.size() == path.size() + 1 && pathInfo[0] == '/' && pathInfo.substr(1) == path) return path;
  if (catalogue && EqualsIgnoringAsciiCase(pathInfo, kCataloguePath)) return "catalogo";
  const bool container = EqualsIgnoringAsciiCase(pathInfo, "/C");
  return container ? "C" : "T";
}

std::function<void(const TAnswerFacts&)> AnswerCounter(TServiceMetrics& metrics, std::string_view report) {
  // The status paths are the pool's view of itself: a process answering
  // one is not busy on a request.
  const bool statusPath = report == "live" || report == "ready" || report == "metrics";
  return [&metrics, report = std::string(report), start = std::chrono::steady_clock::now(),
          busy = statusPath ? nullptr : metrics.Busy()](const TAnswerFacts& facts) {
    metrics.CountAnswer(report, facts, std::chrono::steady_clock::now() - start);
  };
}

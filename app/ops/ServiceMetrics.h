#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/http/AnswerFacts.h"
#include "app/ops/PoolMetrics.h"
#include "app/ops/SharedCounters.h"

// The counts of the service's metrics, kept for this process in the shared
// counter file "metrics" of the slot folder (SharedCounters.h), so that they
// cover every process of the pool and every CGI run on the host. Counts
// nothing until Use opens the file (the setting WSXML_STATUS_PATHS is on);
// the slot folder is used for it even when WSXML_MAX_CONCURRENT is 0.
// Each Count... may run on any thread; Use and Stop only while no request
// is being served. The process has one, made by main before any thread
// starts and lent to what counts in it.
class TServiceMetrics {
public:
  // Notes the process's start (process_start_time_seconds).
  TServiceMetrics();
  // Counts from now on in the file of `slotFolder` (kept when it is the one
  // in use already). Raises std::runtime_error as TSharedCounters does;
  // nothing is counted then.
  void Use(const std::string& slotFolder);
  // Counts nothing from now on.
  void Stop();
  // When the file in use has been shrunk or cut loose (SharedCounters.h),
  // opens it again as Use does (made anew, all counts 0); when that fails,
  // counts nothing, and Problem says why. Only while no request is served.
  void KeepIntact();
  // The message of the last Use that failed; empty after one that worked.
  const std::string& Problem() const { return problem_; }
  bool Counting() const { return counters_.has_value(); }

  // An answer written for the report or status path `report` (the label:
  // "T", "C", "live", "ready" or "metrics"), `elapsed` after its work began.
  void CountAnswer(std::string_view report, const TAnswerFacts& facts, std::chrono::steady_clock::duration elapsed);
  // A request refused with 503 for `reason` (EServiceBusy::Reason).
  void CountRefusal(std::string_view reason);
  void CountDeadline();
  void CountRetry();
  // A database connection opened (`opened`) or that could not be.
  void CountConnectionOpen(bool opened);
  // Where the rows read come from: the count of rows this process has read
  // so far, which each answer counted adds the growth of. Set once, before
  // the first request; no rows are counted without it.
  void CountRowsFrom(std::uint64_t (*rowsReadSoFar)());
  // This process is one of a pool of persistent processes: from the next
  // Use on, it counts among the pool's processes (PoolMetrics.h) while it
  // counts metrics. Set once, before the first request.
  void CountAsPoolMember() { poolMember_ = true; }
  // A request that waited `queued` in the web server's queue.
  void CountQueueWait(std::chrono::milliseconds queued);
  // While the result lives, this process counts as busy (nullptr when it
  // is no pool member).
  std::shared_ptr<const TPoolMembership::TBusy> Busy() const;

  // The counts in the Prometheus text format (MetricsText.h); nullopt when
  // nothing is counted.
  std::optional<std::string> Text() const;

private:
  std::optional<TSharedCounters> counters_;
  std::string folder_;
  std::string problem_;
  std::uint64_t (*rowsReadSoFar_)() = nullptr;
  std::atomic<std::uint64_t> rowsCounted_{0};
  bool poolMember_ = false;
  std::unique_ptr<TPoolMembership> pool_;
  double startedAt_ = 0;
};

// Counts each answer it is told of (TAnswerHooks::Answered) in `metrics`
// under `report` (see ReportLabel), with the time since this call; until
// the function is destroyed, at the request's end, a pool member counts as
// busy, unless `report` is a status path. `metrics` must outlive the
// function.
std::function<void(const TAnswerFacts&)> AnswerCounter(TServiceMetrics& metrics, std::string_view report);

// The label "report" of a request's path info: a status path's name (when
// `statusPaths` are on), "catalogo" for the catalogue (when `catalogue` is
// on), "C" for the container report, "T" for every other path (the tonnage
// report).
std::string_view ReportLabel(std::string_view pathInfo, bool statusPaths, bool catalogue);

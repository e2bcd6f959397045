#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>

#include "app/http/CgiRequest.h"
#include "app/ops/WorkSlots.h"
#include "app/serve/RequestWatchdog.h"
#include "app/serve/ServeRequest.h"

// How long a request's thread has, after its deadline, to come back from
// the statement that was cancelled before the process gives up on it and
// ends (TDeadlinePolicy::Abandon).
inline constexpr std::chrono::seconds kStuckGrace{5};

// The limits of one request's work.
struct TRequestLimits {
  // Seconds the whole request may take (WSXML_REQUEST_TIMEOUT); none when 0.
  int RequestTimeout = 0;
  // Requests that may be worked on at once on this host
  // (WSXML_MAX_CONCURRENT), counted by the lock files of SlotDir
  // (WSXML_SLOT_DIR, see WorkSlots.h); no limit when 0.
  int MaxConcurrent = 0;
  std::string SlotDir;
};

// What the running mode does with a request whose deadline has passed.
struct TDeadlinePolicy {
  // Counts the deadline (in the process's metrics), first of all; runs on
  // the watchdog's thread. Nothing is counted when empty.
  std::function<void()> Count;
  // Writes the deadline's answer to the request's output, with its log line
  // and its count; the deadline's 500 when empty. Runs on the watchdog's
  // thread while the request's thread may still be at work.
  std::function<void(const TWebRequest& request, std::ostream& out, const TRequestOptions& options)> Answer;
  // Stops the statement the request is running. Runs on a thread of its
  // own, which is left behind should it never return (a cancel that cannot
  // reach a frozen server).
  std::function<void()> Cancel;
  // Runs right after the deadline's answer is written, to end the answer so
  // that the web server has all of it now (a CGI process closes its
  // standard output, a FastCGI one ends its request's streams).
  std::function<void()> EndAnswer;
  // Ends the process when the request's thread has not come back
  // kStuckGrace after the deadline (after a log line when the answer being
  // written is cut short). Must not return.
  std::function<void()> Abandon;
};

// One request from its start to its answer, in either mode: takes its place
// among those that may work at once (once, whatever the tries), arms the
// watchdog with its time limit, allows a retry of a lost connection only
// while the deadline has not passed, and at the deadline answers the
// deadline's error, gives back its place, cancels the statement and, should
// the request's thread not come back within the grace, has the process end.
// The scope, the watchdog, the request, `out` and the log in the options
// must outlive Serve; the policy's functions may run after Serve returns
// only when the process is ending. With `slotFiles` (a process that serves
// one request after another) the place is taken among the slot files kept
// open there, which must outlive the scope.
class TRequestScope {
public:
  TRequestScope(TRequestWatchdog& watchdog, TRequestLimits limits, TDeadlinePolicy policy,
                TWorkSlotFiles* slotFiles = nullptr);
  TRequestScope(const TRequestScope&) = delete;
  TRequestScope& operator=(const TRequestScope&) = delete;

  // Answers the request as ServeRequest does, within the limits. Its time
  // limit counts from when the web server received it, `waited` before the
  // scope began (the time in the web server's queue, when the web server
  // says; 0 otherwise); a request that waited its whole time limit is
  // refused at once. A refused request, a place that is not free and a
  // watchdog that cannot be started are answered 503 with a Retry-After.
  // Answers ServeRequest's code.
  int Serve(TWebRequest& request, const WebModuleFactory& createModule, std::ostream& out, TRequestOptions options,
            std::chrono::milliseconds waited = {});

  // The work of a request that answers without a web module (a status
  // path): it gets the options with their ClaimAnswer set, which it must ask
  // before it writes or logs anything, and answers as ServeRequest.
  using Work = std::function<int(const TRequestOptions& options)>;
  // Answers the request as Serve does, by `work` instead of a module, and
  // without a place among those that may work at once.
  int Run(TWebRequest& request, const Work& work, std::ostream& out, TRequestOptions options,
          std::chrono::milliseconds waited = {});

  // Whether the deadline of the last request served passed.
  bool Expired() const { return expired_; }

private:
  void TakePlace();
  void GiveBackPlace();
  void OnDeadline(const TWebRequest& request, const TRequestOptions& options, std::ostream& out, bool answerIsOurs);
  void OnStuck(const TWebRequest& request, const TRequestOptions& options, bool answerIsOurs);

  TRequestWatchdog& watchdog_;
  const TRequestLimits limits_;
  const TDeadlinePolicy policy_;
  TWorkSlotFiles* slotFiles_;
  std::mutex placeMutex_;
  std::optional<TWorkSlot> place_;
  bool expired_ = false;
};

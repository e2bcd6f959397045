#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// A deadline for one request at a time, kept by a thread of its own, so that
// it holds even while the request's thread is stuck in a call that does not
// return (a driver waiting for a frozen server).
//
// Exactly one of the two writes the request's answer: the request's thread
// claims it with ClaimAnswer before writing; at the deadline the watchdog
// claims it unless the request's thread did so first. Use per request:
// Arm when it starts, ClaimAnswer before the answer is written, Disarm when
// it is done. Arming a watchdog that is armed already is a logic error.
//
// What happens at the deadline is the expiry action's business. In a CGI
// process (one request, see RunCgiApplication) it writes the deadline's
// answer when the watchdog claimed it and then ends the process with _exit:
// nothing else stops a call that does not return, and the kernel then frees
// what the request held (its connection, its slot). A persistent process
// serving many requests (FastCGI) cannot end itself; its expiry action
// instead writes the answer and cancels the running statement (SQLCancel on
// the statements its connection registered), so that the request's thread
// returns, finds its answer claimed and writes nothing, and the process
// carries on with the next request once Disarm returns.
class TRequestWatchdog {
public:
  // Runs on the watchdog's thread at the deadline. `answerIsOurs` is true
  // when the watchdog claimed the answer (the action must write it), false
  // when the request's thread had claimed it already (its answer is being
  // written or is written).
  using ExpiryAction = std::function<void(bool answerIsOurs)>;

  TRequestWatchdog() = default;
  TRequestWatchdog(const TRequestWatchdog&) = delete;
  TRequestWatchdog& operator=(const TRequestWatchdog&) = delete;
  // Disarms.
  ~TRequestWatchdog();

  // Starts timing a request: unless the watchdog is disarmed first,
  // `onExpiry` runs on its thread once `limit` has passed. Raises
  // std::logic_error when armed already.
  void Arm(std::chrono::milliseconds limit, ExpiryAction onExpiry);

  // True: the caller has the answer and the watchdog will not write it.
  // False: the watchdog has claimed it; the caller must write nothing, and
  // its Disarm returns only once the expiry action has. True when the
  // watchdog is not armed.
  bool ClaimAnswer();

  // Stops timing the request; when the expiry action has started, waits
  // until it returns. Answers whether the deadline passed (the action ran).
  // Does nothing when the watchdog is not armed.
  bool Disarm();

private:
  enum Claim : int { kOpen, kRequest, kWatchdog };

  void Watch(std::chrono::steady_clock::time_point deadline, ExpiryAction onExpiry);

  std::mutex mutex_;
  std::condition_variable wake_;
  bool disarmed_ = false;
  bool expired_ = false;
  std::atomic<int> claim_{kOpen};
  std::thread thread_;
};

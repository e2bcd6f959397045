#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

// A deadline for one request at a time, kept by a thread of its own, so that
// it holds even while the request's thread is stuck in a call that does not
// return (a driver waiting for a frozen server). The thread starts with the
// first Arm and serves every later request of the process; it ends with the
// watchdog.
//
// Exactly one of the two writes the request's answer: the request's thread
// claims it with ClaimAnswer before writing; at the deadline the watchdog
// claims it unless the request's thread did so first. Use per request:
// Arm when it starts, ClaimAnswer before the answer is written, Disarm when
// it is done. Arming a watchdog that is armed already is a logic error.
//
// At the deadline the watchdog runs the expiry action (the deadline's
// answer, the cancel of the running statement; TRequestScope says what).
// When the request's thread then has not disarmed it within the grace, the
// watchdog runs the abandon action, which for a request starts the process
// afresh: nothing else frees a thread stuck in a call that does not return.
class TRequestWatchdog {
public:
  // Runs on the watchdog's thread at the deadline. `answerIsOurs` is true
  // when the watchdog claimed the answer (the action must write it), false
  // when the request's thread had claimed it already (its answer is being
  // written or is written). Must return promptly.
  using ExpiryAction = std::function<void(bool answerIsOurs)>;
  // Runs on the watchdog's thread once the grace has passed. A request's
  // ends the process; one that returns (the accept guard's second
  // interrupt, a test's) lets Disarm return as usual once it has.
  // `answerIsOurs` as above.
  using AbandonAction = std::function<void(bool answerIsOurs)>;

  TRequestWatchdog() = default;
  TRequestWatchdog(const TRequestWatchdog&) = delete;
  TRequestWatchdog& operator=(const TRequestWatchdog&) = delete;
  // Disarms, then ends the watchdog's thread.
  ~TRequestWatchdog();

  // Starts timing a request: unless the watchdog is disarmed first,
  // `onExpiry` runs on its thread once `limit` has passed, and `onAbandon`
  // (when given) `grace` after that unless the watchdog is disarmed by
  // then. Raises std::logic_error when armed already, and std::system_error
  // when the watchdog's thread cannot be started (the system's limit of
  // processes or threads); the watchdog is then not armed.
  void Arm(std::chrono::milliseconds limit, ExpiryAction onExpiry, std::chrono::milliseconds grace = {},
           AbandonAction onAbandon = {});

  // True: the caller has the answer and the watchdog will not write it.
  // False: the watchdog has claimed it; the caller must write nothing, and
  // its Disarm returns only once the expiry action has. True when the
  // watchdog is not armed.
  bool ClaimAnswer();

  // Whether the deadline of the armed request has passed. Any thread.
  bool Expired() const { return expired_.load(); }

  // Stops timing the request; when the expiry action has started, waits
  // until it returns. Answers whether the deadline passed (the action ran).
  // Does nothing when the watchdog is not armed. Waits while the abandon
  // action runs.
  bool Disarm();

private:
  enum Claim : int { kOpen, kRequest, kWatchdog };

  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread thread_;
  bool stopping_ = false;
  bool armed_ = false;
  // Changes with every Arm and Disarm, so that the thread tells the
  // request it times from the next one.
  std::uint64_t generation_ = 0;
  std::chrono::steady_clock::time_point deadline_;
  std::chrono::milliseconds grace_{};
  ExpiryAction onExpiry_;
  AbandonAction onAbandon_;
  bool acting_ = false;
  bool abandoned_ = false;
  std::atomic<bool> expired_{false};
  std::atomic<int> claim_{kOpen};
};

#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

#include "app/CgiRequest.h"
#include "app/WebModule.h"

using WebModuleFactory = std::function<std::unique_ptr<TWebModule>()>;

// How failures are reported, and the limits of the work of one request.
struct TCgiOptions {
  // Where each failed request leaves one line (see LogFailedRequest); none
  // when null.
  std::ostream* ErrorLog = nullptr;
  // Error pages say only that the request failed; the error log still gets
  // the whole message.
  bool GenericErrors = false;
  // Text that must never reach the error log (the database password).
  std::string Secret;

  // ServeCgiRequest asks it once, when the answer is ready and before
  // anything of it is written or logged: false means that another writer
  // (the request's watchdog) has the answer, and ServeCgiRequest then
  // writes and logs nothing and answers 1. Always true when empty.
  std::function<bool()> ClaimAnswer;

  // Asked with every error an action raised: true when the failure was the
  // database connection's and the caller has dropped that connection. The
  // request is then answered once more, from a fresh module; a failure of
  // that second try is the answer. Never true when empty.
  std::function<bool(const std::exception&)> RetryAfterFailure;

  // RunCgiApplication only. Seconds the whole request may take
  // (WSXML_REQUEST_TIMEOUT); none when 0.
  int RequestTimeout = 0;
  // RunCgiApplication only. Requests that may be worked on at once on this
  // host (WSXML_MAX_CONCURRENT), counted by the lock files of SlotDir
  // (WSXML_SLOT_DIR, see WorkSlots.h); no limit when 0.
  int MaxConcurrent = 0;
  std::string SlotDir;
};

// Raised by a module factory that refuses the request because the service
// is busy; ServeCgiRequest answers it with ServiceBusyAnswer.
class EServiceBusy : public std::runtime_error {
public:
  EServiceBusy(const std::string& message, int retryAfterSeconds)
      : std::runtime_error(message), retryAfter_(retryAfterSeconds) {}
  int RetryAfter() const { return retryAfter_; }

private:
  int retryAfter_;
};

// What a generic error page says; pages say it also in place of a message
// that holds the secret, since masking a word in it would give it away.
inline constexpr const char* kGenericErrorMessage =
    "The request could not be answered; the error log of the service says why";

// Answers one request: creates a fresh module through the factory, runs the
// action FindAction picks for the path info and writes its answer to `out`,
// destroying the module before it returns. An exception from the action is
// answered with ActionErrorAnswer; EServiceBusy from the factory with
// ServiceBusyAnswer (status 503); any other from anywhere else (the
// factory, an empty factory result, dispatch) with ServerErrorAnswer. A
// non-standard exception is named "Exception" with the message "Unknown
// error". Answers 0 once the answer is written and flushed, non-zero when
// writing failed or another writer had claimed the answer.
// A successful document is converted and written without a second copy of
// it.
int ServeCgiRequest(TWebRequest& request, const WebModuleFactory& createModule, std::ostream& out,
                    const TCgiOptions& options = {});

// What ServeWithinLimits does at the deadline once the deadline's answer,
// if the watchdog claimed it, is written: runs on the watchdog's thread
// while the request's thread may still be at work.
using DeadlineAction = std::function<void()>;

// Serves one request as ServeCgiRequest does, within the limits of options
// (see RunCgiApplication): the request's time limit, kept by a watchdog that
// at the deadline writes the deadline's answer to `out` unless the answer
// was claimed, logs it and runs `atDeadline`; and a place taken before the
// module is created and held until the function returns. Answers
// ServeCgiRequest's code; `expired` tells whether the deadline passed.
int ServeWithinLimits(TWebRequest& request, const WebModuleFactory& createModule, std::ostream& out,
                      const TCgiOptions& options, const DeadlineAction& atDeadline, bool& expired);

// Serves the request of this process's CGI environment on standard output,
// written as raw bytes. Reads no command-line argument. Answers the process's
// exit code.
//
// With options.RequestTimeout, a watchdog (RequestWatchdog.h) bounds the
// whole request: at the deadline, unless the answer has been claimed, it
// answers with ActionErrorAnswer saying that the request ran out of its
// time limit, logs it, and ends the process with _exit; when the answer was
// claimed already it only ends the process. With options.MaxConcurrent, the
// request takes one of that many places (TakeWorkSlot) before the module is
// created, so before the database is reached; when none is free it is
// answered at once with status 503 and a Retry-After of a few seconds. The
// place is held until the function returns.
int RunCgiApplication(const WebModuleFactory& createModule, const TCgiOptions& options = {});

#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/http/AnswerFacts.h"
#include "app/http/CgiRequest.h"
#include "app/http/WebModule.h"

using WebModuleFactory = std::function<std::unique_ptr<TWebModule>()>;

// How a request's failures are told: the service's settings for them.
struct TFailureReporting {
  // Where each failed request leaves one line (see LogFailedRequest); none
  // when null.
  std::ostream* ErrorLog = nullptr;
  // Error pages say only that the request failed; the error log still gets
  // the whole message.
  bool GenericErrors = false;
  // Text that must never reach a client or the error log (the database
  // password): a page that would hold it says the generic message instead,
  // and the log masks it in what a driver said and in the request.
  std::string Secret;
};

// What the road of an answer asks and tells the parts of the service
// around it: the request scope, the connections, the metrics.
struct TAnswerHooks {
  // ServeRequest asks it once, when the answer is ready and before
  // anything of it is written or logged: false means that another writer
  // (the request's watchdog) has the answer, and ServeRequest then
  // writes and logs nothing and answers 1. Always true when empty.
  std::function<bool()> ClaimAnswer;

  // Asked with every error an action raised: true when the failure was the
  // database connection's and the caller has dropped that connection. The
  // request is then answered once more, from a fresh module; a failure of
  // that second try is the answer. Never true when empty.
  std::function<bool(const std::exception&)> RetryAfterFailure;

  // Told when the request is answered once more after such a failure,
  // before the second try: for the metrics.
  std::function<void()> Retrying;

  // Told about every answer written (by ServeRequest or
  // AnswerActionError), once it is written: for the metrics. Not told when
  // another writer had claimed the answer. Runs on the thread that wrote it.
  std::function<void(const TAnswerFacts&)> Answered;
};

// How a request's answer is made and its failures reported (the limits of
// its work are TRequestScope's), in both modes.
struct TRequestOptions {
  TFailureReporting Reporting;
  TAnswerHooks Hooks;
};

// Raised by a module factory that refuses the request because the service
// is busy; ServeRequest answers it with ServiceBusyAnswer. `reason` is
// a short word for the metrics: "busy" (no free place), "queue" (waited too
// long for a process), "threads" (no thread for the time limit).
class EServiceBusy : public std::runtime_error {
public:
  EServiceBusy(const std::string& message, int retryAfterSeconds, std::string reason = "busy")
      : std::runtime_error(message), retryAfter_(retryAfterSeconds), reason_(std::move(reason)) {}
  int RetryAfter() const { return retryAfter_; }
  const std::string& Reason() const { return reason_; }

private:
  int retryAfter_;
  std::string reason_;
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
// error". The error log's line tells an action's error that the module
// says is the client's (TWebModule::FromClient) from the service's.
// Answers 0 once the answer is written and flushed, non-zero when
// writing failed or another writer had claimed the answer.
// A successful document is converted and written without a second copy of
// it.
int ServeRequest(TWebRequest& request, const WebModuleFactory& createModule, std::ostream& out,
                    const TRequestOptions& options = {});

// Answers the request with the action-error page (status 500) saying
// `message`, one of the service's own (the generic message instead when
// options ask for generic pages), and logs it: for failures that no action
// raised, such as the request's deadline. Answers as ServeRequest.
int AnswerActionError(const TWebRequest& request, std::ostream& out, const TRequestOptions& options,
                      const std::string& message);

// Logs a failure of the request that its answer does not show (the answer
// was claimed already), with `status` and one of the service's own
// messages; the failure is the service's.
void LogRequestFailure(const TWebRequest& request, const TRequestOptions& options, const std::string& status,
                       const std::string& message);

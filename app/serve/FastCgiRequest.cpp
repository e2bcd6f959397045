#include "app/serve/FastCgiRequest.h"

#include <unistd.h>

#include <iostream>
#include <string>

#include "app/module/WebModuleUnit1.h"
#include "app/ops/ErrorLog.h"
#include "app/serve/FreshStart.h"
#include "app/serve/QueueTime.h"
#include "app/serve/ServiceOptions.h"
#include "app/serve/StatusPaths.h"
#include "db/DBError.h"

namespace {

// How long a request refused for its wait in the queue is asked to wait.
constexpr int kRetryAfterSeconds = 2;
// The FastCGI parameter of the time the web server received the request
// (QueueTime.h). The web server sets it itself: a name without the HTTP_
// prefix, which no request header can produce.
constexpr const char* kReceiveTimeParameter = "WSXML_REQUEST_START";

TWebRequest RequestOf(const TFastCgiExchange& exchange) {
  return TWebRequest(exchange.Param("QUERY_STRING"), exchange.Param("PATH_INFO"), exchange.Param("SERVER_PROTOCOL"),
                     exchange.Param("REQUEST_METHOD"));
}

}  // namespace

TProcessSettings ReadProcessSettings() {
  TProcessSettings process;
  try {
    process.settings = SettingsFromEnvironment();
  } catch (...) {
    process.error = std::current_exception();
  }
  return process;
}

TFastCgiRequest::TFastCgiRequest(TFastCgiExchange& exchange, TProcessSettings& process, TConnectionCache& connections,
                                 TServiceMetrics& metrics)
    : exchange_(exchange),
      process_(process),
      connections_(connections),
      metrics_(metrics),
      request_(RequestOf(exchange)) {
  metrics_.KeepIntact();
  ChooseSettings();
  statusPath_ = !settingsError_ && IsStatusPath(request_, settings_);
  options_ = AnswerOptions(settings_, &exchange_.Err());
  SetHooks();
  queued_ = TimeInQueue(exchange_.Param(kReceiveTimeParameter), std::chrono::system_clock::now());
  if (queued_) metrics_.CountQueueWait(*queued_);
}

void TFastCgiRequest::ChooseSettings() {
  settings_ = process_.settings;
  settingsError_ = process_.error;
  const TSettingSource parameter = [this](const char* name) { return exchange_.Param(name); };
  ownSettings_ = !settingsError_ && SetsRequestSettings(process_.settings, parameter);
  if (!ownSettings_) return;
  try {
    settings_ = SettingsForRequest(process_.settings, EnvironmentVariable, parameter);
  } catch (...) {
    settingsError_ = std::current_exception();
  }
}

void TFastCgiRequest::SetHooks() {
  options_.Hooks.Answered =
      AnswerCounter(metrics_, ReportLabel(request_.PathInfo, statusPath_, !settingsError_ && settings_.Catalogue));
  // Reports only read: a report whose connection failed is safe to answer
  // again, on a new connection.
  options_.Hooks.RetryAfterFailure = [this](const std::exception& error) {
    const auto* dbError = dynamic_cast<const EDBError*>(&error);
    if (!dbError || !IsConnectionFailure(*dbError)) return false;
    connections_.DropInUse();
    return true;
  };
  options_.Hooks.Retrying = [this] { metrics_.CountRetry(); };
}

// Settings that cannot be read fail the request like any other error.
std::unique_ptr<TWebModule> TFastCgiRequest::CreateModule() {
  if (settingsError_) std::rethrow_exception(settingsError_);
  // A request that waited in the web server's queue past the limit is
  // refused at once: its client may well have given up.
  if (settings_.QueueTimeout > 0 && queued_ && *queued_ > std::chrono::seconds(settings_.QueueTimeout))
    throw EServiceBusy("The service is overloaded: the request waited " + std::to_string(queued_->count() / 1000) +
                           " s for a free process, longer than WSXML_QUEUE_TIMEOUT (" +
                           std::to_string(settings_.QueueTimeout) + " s) allows. Try again in a few seconds.",
                       kRetryAfterSeconds, "queue");
  auto module = std::make_unique<TWebModule1>(settings_, Resources());
  // A refused login may mean a rotated password: the file is read again,
  // and a new password serves this request and, when it is the process's,
  // the requests that follow.
  if (!module->Base->IsConnected() && RereadPasswordFile(settings_)) {
    if (!ownSettings_ || settings_.PasswordFile == process_.settings.PasswordFile)
      process_.settings.Password = settings_.Password;
    module = std::make_unique<TWebModule1>(settings_, Resources());
  }
  return module;
}

TDeadlinePolicy TFastCgiRequest::DeadlinePolicy() {
  TDeadlinePolicy policy;
  policy.Count = [this] { metrics_.CountDeadline(); };
  policy.Cancel = [this] { connections_.CancelInUse(); };
  policy.EndAnswer = [this] { exchange_.EndAnswer(); };
  // The deadline's answer has been sent and ended, or the answer being
  // written is left cut short (its web server sees the connection close
  // before the end of the request).
  policy.Abandon = [this] {
    LogRequestFailure(request_, options_, "500",
                      "The request did not come back within " + std::to_string(kStuckGrace.count()) +
                          " s of its time limit (its statement did not return from the cancel); the process starts "
                          "afresh");
    LogProcessEvent(std::cerr, "starts afresh, pid " + std::to_string(getpid()) +
                                   ": a request's statement did not return from its cancel");
    StartAfresh(kStuckExitCode);
  };
  return policy;
}

void TFastCgiRequest::Serve(TRequestWatchdog& watchdog, TWorkSlotFiles& slotFiles) {
  std::ostream& out = exchange_.Out();
  TRequestLimits limits = RequestLimits(settings_);
  TDeadlinePolicy policy = DeadlinePolicy();
  if (statusPath_) LimitStatusPath(request_, settings_, metrics_, &exchange_.Err(), limits, policy);
  TRequestScope scope(watchdog, std::move(limits), std::move(policy), &slotFiles);
  const std::chrono::milliseconds waited = queued_.value_or(std::chrono::milliseconds::zero());
  if (statusPath_)
    RunStatusPath(scope, request_, out, settings_, Resources(), &exchange_.Err(), options_, waited);
  else
    scope.Serve(
        request_, [this] { return CreateModule(); }, out, options_, waited);
  // A statement stopped midway may leave its connection in any state.
  if (scope.Expired()) connections_.DropInUse();
  exchange_.Err().flush();
}

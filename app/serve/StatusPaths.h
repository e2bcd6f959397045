#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>

#include "app/http/CgiRequest.h"
#include "app/module/ProcessResources.h"
#include "app/module/Settings.h"
#include "app/serve/RequestScope.h"

// The paths of the service's own state, answered in both modes before the
// request reaches the reports, when WSXML_STATUS_PATHS is on (off, every
// path but "/C" is the tonnage report):
//   /live     200, text/plain "ok": the process serves.
//   /ready    200 "ok" when ReadinessProblem finds none; else 503 with a
//             short generic body, and the reason in the error log.
//   /metrics  200, the counts of every process and CGI run of the host in
//             the Prometheus text format (MetricsText.h); 503 with a short
//             body, and the reason in the error log, when the counter file
//             cannot be used.
// Each answer is counted in the process's metrics under its path's name.
//
// Each is served within a time limit as a report is (TRequestScope): /ready
// within the login time limit (WSXML_LOGIN_TIMEOUT, else the request's), at
// which it is answered as not ready; the others within the request's.

// Whether the request is for a status path.
bool IsStatusPath(const TWebRequest& request, const TSettings& settings);

// The time limit of the status path's answer, in seconds (0: none).
int StatusPathTimeout(const TWebRequest& request, const TSettings& settings);

// Answers nullopt, having written nothing, when the request is not for a
// status path; otherwise writes the answer to `out` and a line about a 503
// to `errorLog` (when given), and answers 0, or 1 when writing failed or
// `claimAnswer` (when given; asked once the answer is ready) said that
// another writer has the answer, which is then neither written nor logged.
// Raises nothing.
std::optional<int> ServeStatusPath(const TWebRequest& request, std::ostream& out, const TSettings& settings,
                                   const TProcessResources& process, std::ostream* errorLog,
                                   const std::function<bool()>& claimAnswer = {});

// The answer of a status path whose time limit passed (/ready: not ready,
// the database did not answer in time), written, logged and counted (in
// `metrics`) as ServeStatusPath does.
void AnswerStatusPathTimeout(const TWebRequest& request, std::ostream& out, const TSettings& settings,
                             TServiceMetrics& metrics, std::ostream* errorLog);

// A status path's part in the scope that serves it, the same in both modes:
// its time limit (StatusPathTimeout) into `limits`, and into `policy` the
// answer at that limit (AnswerStatusPathTimeout, counted in `metrics` and
// logged to `errorLog`). `settings`, `metrics` and `errorLog` must outlive
// the scope.
void LimitStatusPath(const TWebRequest& request, const TSettings& settings, TServiceMetrics& metrics,
                     std::ostream* errorLog, TRequestLimits& limits, TDeadlinePolicy& policy);

// Answers the status path within `scope` (TRequestScope::Run), as
// ServeStatusPath does, asking the scope's claim before it writes.
int RunStatusPath(TRequestScope& scope, TWebRequest& request, std::ostream& out, const TSettings& settings,
                  const TProcessResources& process, std::ostream* errorLog, const TRequestOptions& options,
                  std::chrono::milliseconds waited = {});

#include "app/serve/CgiMode.h"

#include <fcntl.h>
#include <unistd.h>

#include <exception>
#include <iostream>
#include <memory>

#include "app/module/ProcessResources.h"
#include "app/module/Settings.h"
#include "app/module/WebModuleUnit1.h"
#include "app/ops/ServiceMetrics.h"
#include "app/serve/RequestScope.h"
#include "app/serve/RequestWatchdog.h"
#include "app/serve/ServeRequest.h"
#include "app/serve/ServiceOptions.h"
#include "app/serve/StatusPaths.h"

namespace {

// Ends the answer on standard output: the web server has all of it once
// its pipe closes. The descriptor stays taken (by /dev/null), so that no
// file opened later becomes standard output.
void EndStandardOutput() {
  std::cout.flush();
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) {
    close(STDOUT_FILENO);
    return;
  }
  dup2(null, STDOUT_FILENO);
  close(null);
}

}  // namespace

int RunCgiMode(TServiceMetrics& metrics) {
  TSettings settings;
  std::exception_ptr settingsError;
  try {
    settings = SettingsFromEnvironment();
  } catch (...) {
    settingsError = std::current_exception();
  }
  TConnectionCache connections;
  const TProcessResources resources{&connections, metrics};
  TWebRequest request = TWebRequest::FromEnvironment();
  const bool statusPath = !settingsError && IsStatusPath(request, settings);
  if (!settingsError && settings.StatusPaths) {
    try {
      metrics.Use(settings.SlotDir);
    } catch (const std::exception&) {
      // Nothing is counted; /metrics says why.
    }
  }
  TRequestWatchdog watchdog;
  TDeadlinePolicy policy;
  policy.Count = [&metrics] { metrics.CountDeadline(); };
  policy.Cancel = [&connections] { connections.CancelInUse(); };
  policy.EndAnswer = [] { EndStandardOutput(); };
  policy.Abandon = [] { _exit(1); };
  TRequestLimits limits = RequestLimits(settings);
  if (statusPath) LimitStatusPath(request, settings, metrics, &std::cerr, limits, policy);
  TRequestScope scope(watchdog, std::move(limits), std::move(policy));
  TRequestOptions options = AnswerOptions(settings, &std::cerr);
  if (statusPath) return RunStatusPath(scope, request, std::cout, settings, resources, &std::cerr, options);
  options.Hooks.Answered =
      AnswerCounter(metrics, ReportLabel(request.PathInfo, false, !settingsError && settings.Catalogue));
  // Settings that cannot be read fail the request like any other error.
  return scope.Serve(
      request,
      [&]() -> std::unique_ptr<TWebModule> {
        if (settingsError) std::rethrow_exception(settingsError);
        return std::make_unique<TWebModule1>(settings, resources);
      },
      std::cout, options);
}

// WsXMLDorvik: port statistics as a CGI program. The web server starts it
// once per request; it answers one XML document on standard output. Under a
// web server it reads no command-line argument: web servers pass words of
// some query strings there. Started from a shell with arguments, it runs the
// operator's commands instead (OperatorCommands.h); started on a listening
// socket, it serves FastCGI requests one after the other
// (FastCgiApplication.h).
#include <unistd.h>

#include <exception>
#include <iostream>

#include "app/CgiApplication.h"
#include "app/ConnectionCache.h"
#include "app/FastCgiApplication.h"
#include "app/OperatorCommands.h"
#include "app/RequestScope.h"
#include "app/RequestWatchdog.h"
#include "app/ServiceOptions.h"
#include "app/ServiceMetrics.h"
#include "app/Settings.h"
#include "app/StatusPaths.h"
#include "app/WebModuleUnit1.h"
#include "db/OdbcIniFiles.h"

namespace {

// Serves the request of this process's CGI environment on standard output,
// written as raw bytes; answers the process's exit code. At the deadline the
// answer goes out and standard output is closed at once; the statement is
// cancelled, and the process ends as soon as the request's thread comes
// back, or at the latest kStuckGrace later: nothing else frees a thread
// stuck in a driver, and the kernel then frees what the request held (its
// connection, its place). With WSXML_STATUS_PATHS on, the status paths are
// answered first (StatusPaths.h) and every answer is counted in the shared
// metrics of the slot folder.
int RunCgiApplication() {
  TSettings settings;
  std::exception_ptr settingsError;
  try {
    settings = SettingsFromEnvironment();
  } catch (...) {
    settingsError = std::current_exception();
  }
  TConnectionCache connections;
  TWebRequest request = TWebRequest::FromEnvironment();
  if (!settingsError && settings.StatusPaths) {
    try {
      ProcessMetrics().Use(settings.SlotDir);
    } catch (const std::exception&) {
      // Nothing is counted; /metrics says why.
    }
    if (const auto code = ServeStatusPath(request, std::cout, settings, &connections, &std::cerr)) return *code;
  }
  TRequestWatchdog watchdog;
  TDeadlinePolicy policy;
  policy.Cancel = [&connections] { connections.CancelInUse(); };
  policy.AnswerWritten = [] { close(STDOUT_FILENO); };
  policy.Abandon = [] { _exit(1); };
  TRequestScope scope(watchdog, RequestLimits(settings), std::move(policy));
  TCgiOptions options = AnswerOptions(settings, &std::cerr);
  options.Answered = AnswerCounter(ReportLabel(request.PathInfo, false));
  // Settings that cannot be read fail the request like any other error.
  return scope.Serve(
      request,
      [&]() -> std::unique_ptr<TWebModule> {
        if (settingsError) std::rethrow_exception(settingsError);
        return std::make_unique<TWebModule1>(settings, &connections);
      },
      std::cout, options);
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto code = RunOperatorCommand(argc, argv)) return *code;
  KeepUserListUncreated();
  if (StartedAsFastCgi()) return RunFastCgiApplication();
  return RunCgiApplication();
}

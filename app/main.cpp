// WsXMLDorvik: port statistics as a CGI program. The web server starts it
// once per request; it answers one XML document on standard output. Under a
// web server it reads no command-line argument: web servers pass words of
// some query strings there. Started from a shell with arguments, it runs the
// operator's commands instead (OperatorCommands.h); started on a listening
// socket, it serves FastCGI requests one after the other
// (FastCgiApplication.h).
#include <exception>
#include <iostream>

#include "app/CgiApplication.h"
#include "app/FastCgiApplication.h"
#include "app/OperatorCommands.h"
#include "app/Settings.h"
#include "app/WebModuleUnit1.h"

int main(int argc, char** argv) {
  if (const auto code = RunOperatorCommand(argc, argv)) return *code;
  if (StartedAsFastCgi()) return RunFastCgiApplication();
  TSettings settings;
  std::exception_ptr settingsError;
  try {
    settings = SettingsFromEnvironment();
  } catch (...) {
    settingsError = std::current_exception();
  }
  // Settings that cannot be read fail the request like any other error.
  return RunCgiApplication(
      [&]() -> std::unique_ptr<TWebModule> {
        if (settingsError) std::rethrow_exception(settingsError);
        return std::make_unique<TWebModule1>(settings);
      },
      CgiOptionsFrom(settings, &std::cerr));
}

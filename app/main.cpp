// WsXMLDorvik: port statistics as a CGI program. The web server starts it
// once per request; it answers one XML document on standard output. It reads
// no command-line argument: web servers pass words of some query strings
// there. Started on a listening socket instead, it serves FastCGI requests
// one after the other (FastCgiApplication.h).
#include <exception>
#include <iostream>

#include "app/CgiApplication.h"
#include "app/FastCgiApplication.h"
#include "app/Settings.h"
#include "app/WebModuleUnit1.h"

int main() {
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

// WsXMLDorvik: port statistics as a CGI program. The web server starts it
// once per request; it answers one XML document on standard output. It reads
// no command-line argument: web servers pass words of some query strings
// there.
#include "app/CgiApplication.h"
#include "app/Settings.h"
#include "app/WebModuleUnit1.h"

int main() {
  return RunCgiApplication([] { return std::make_unique<TWebModule1>(SettingsFromEnvironment()); });
}

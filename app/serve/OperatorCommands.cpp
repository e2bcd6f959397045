#include "app/serve/OperatorCommands.h"

#include "app/serve/DataSourceCheck.h"
#include "app/serve/LaunchMode.h"
#include "db/version.h"

#include <exception>
#include <iostream>
#include <string>

namespace {

constexpr char kProgram[] = "wsxmldorvik";

void PrintVersion(std::ostream& out) {
  out << kProgram << " " << WSXML_VERSION << "\n";
  if (const std::string manager = DriverManagerVersion(); !manager.empty())
    out << "unixODBC driver manager " << manager << "\n";
}

void PrintHelp(std::ostream& out) {
  out << "Usage: " << kProgram << " [--version | --help | --check]\n"
      << "\n"
      << "Port statistics as XML: the tonnage report (path /T and every other path)\n"
      << "and the container report (path /C), read from an ODBC data source.\n"
      << "\n"
      << "A web server runs the program without arguments: as a CGI program, one\n"
      << "process per request; or as a FastCGI process serving request after request\n"
      << "when its standard input is a listening socket. Started by a web server\n"
      << "(GATEWAY_INTERFACE set, or a FastCGI socket) it ignores every argument.\n"
      << "\n"
      << "Commands:\n"
      << "  --version  the program's version and the ODBC driver manager's\n"
      << "  --help     this text\n"
      << "  --check    check, step by step, that the settings of this environment reach\n"
      << "             the database: the settings, unixODBC's list files, the data\n"
      << "             source, its driver, the connection and the six tables the\n"
      << "             reports read; exit status 0 only when every step passes\n"
      << "\n"
      << "Settings (environment variables; an empty one counts as unset):\n"
      << "  WSXML_DSN                  ODBC data source (default \"webdorvik\")\n"
      << "  WSXML_USER                 database user (default \"sysdba\")\n"
      << "  WSXML_PASSWORD_FILE        file whose first line is the password; wins\n"
      << "  WSXML_PASSWORD             the password itself\n"
      << "  WSXML_MAX_PERIODS          periods one report may cut (1..120000)\n"
      << "  WSXML_MAX_DEPOSIT_PERIODS  periods times deposits of one report\n"
      << "  WSXML_LOGIN_TIMEOUT        seconds a connection may take to open (default 10, at most 3600)\n"
      << "  WSXML_STATEMENT_TIMEOUT    seconds one statement may run (default 60, at most 86400)\n"
      << "  WSXML_REQUEST_TIMEOUT      seconds the whole request may take (default 90, at most 86400)\n"
      << "  WSXML_QUEUE_TIMEOUT        FastCGI: seconds a request may have waited since the web\n"
      << "                             server received it (default 5; 0: no limit)\n"
      << "  WSXML_MAX_CONCURRENT       reports that may run at once on this host\n"
      << "                             (default twice the processors; 0: no limit)\n"
      << "  WSXML_SLOT_DIR             folder of the lock files that count them (default\n"
      << "                             $RUNTIME_DIRECTORY/slots, else one in the temporary folder)\n"
      << "  WSXML_KEPT_CONNECTIONS     FastCGI: open connections a process keeps (default 4)\n"
      << "  WSXML_REQUEST_SETTINGS     FastCGI: settings a request's parameters may set\n"
      << "                             (names separated by commas; default none)\n"
      << "  WSXML_ERROR_DETAIL         \"full\" (default): error pages say what failed;\n"
      << "                             \"generic\": only that it failed\n"
      << "  WSXML_DEBUG_DIR            folder of the statement files of debug=SI\n"
      << "  WSXML_LOG_DIR              folder of the field-check log\n"
      << "  WSXML_STATUS_PATHS         \"on\": /live, /ready and /metrics answer the service's\n"
      << "                             state and the metrics are counted (in the slot folder);\n"
      << "                             \"off\" (default): every path but /C is the tonnage report\n"
      << "  WSXML_CATALOGUE            \"on\": /catalogo answers the enclosures, the deposits and the\n"
      << "                             days the movements span; \"off\" (default): it is the tonnage report\n"
      << "unixODBC finds the data source through ODBCINI, ODBCSYSINI and ODBCINSTINI.\n";
}

}  // namespace

std::optional<int> RunOperatorCommand(int argc, char** argv) {
  if (argc <= 1 || StartedByWebServer()) return std::nullopt;
  const std::string command = argv[1];
  try {
    if (argc == 2 && command == "--version") {
      PrintVersion(std::cout);
      return 0;
    }
    if (argc == 2 && command == "--help") {
      PrintHelp(std::cout);
      return 0;
    }
    if (argc == 2 && command == "--check") return CheckDataSource(std::cout) ? 0 : 1;
  } catch (const std::exception& error) {
    // Only the driver manager's own failures get here (no memory, no
    // environment); the check reports those of the database in its steps.
    std::cout.flush();
    std::cerr << kProgram << " " << command << ": " << error.what() << "\n";
    return 1;
  }
  std::cerr << kProgram << ": " << (argc == 2 ? "unknown argument \"" + command + "\"" : "one command at most")
            << "\nTry \"" << kProgram << " --help\".\n";
  return 2;
}

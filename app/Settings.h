#pragma once

#include "app/CgiApplication.h"
#include "db/DBConn.h"
#include "reports/ReportLimits.h"

#include <functional>
#include <ostream>
#include <string>
#include <string_view>

// The service's settings, read from the environment the web server gives
// the CGI process. An empty variable counts as unset.
//   WSXML_DSN                  data-source alias (default "webdorvik")
//   WSXML_USER                 database user name (default "sysdba")
//   WSXML_PASSWORD_FILE        a file whose first line is the password; wins
//   WSXML_PASSWORD             over the password itself (no default)
//   WSXML_MAX_PERIODS          periods one report may cut
//   WSXML_MAX_DEPOSIT_PERIODS  periods times deposits of one report
//   WSXML_LOGIN_TIMEOUT        seconds a connection may take to open
//   WSXML_STATEMENT_TIMEOUT    seconds one statement may run
//   WSXML_REQUEST_TIMEOUT      seconds the whole request may take
//   WSXML_MAX_CONCURRENT       reports that may run at once on this host
//   WSXML_SLOT_DIR             folder of the lock files that count them
//   WSXML_ERROR_DETAIL         "full": error pages say what failed;
//                              "generic": they say only that it failed
//                              (the error log always has the full message)
struct TSettings {
  std::string Alias = "webdorvik";
  std::string Username = "sysdba";
  std::string Password;
  // The variable the password came from: "WSXML_PASSWORD_FILE",
  // "WSXML_PASSWORD", or empty when neither is set.
  std::string PasswordSetting;

  TReportLimits Limits;
  int LoginTimeout = 10;
  int StatementTimeout = 60;
  int RequestTimeout = 90;
  // Default: twice the processors this host has.
  int MaxConcurrent = 0;
  // Default: "wsxmldorvik-slots-<user id>" in the system's temporary
  // folder: the slot folder must belong to the service's user, and users
  // that share the temporary folder must not share it.
  std::string SlotDir;
  bool GenericErrors = false;
};

// Raises std::runtime_error when WSXML_PASSWORD_FILE names a file that
// cannot be read (the message names the setting, not the file or its text),
// and when a numeric setting is not a whole number of at least 1 or
// WSXML_ERROR_DETAIL is neither "full" nor "generic" (the message names the
// setting and what it accepts).
TSettings SettingsFromEnvironment();

// Whether `name` is one of the variables above.
bool IsSettingName(std::string_view name);

// As SettingsFromEnvironment, with the variables' values given by
// `variable` (empty for an unset one).
TSettings SettingsFrom(const std::function<std::string(const char* name)>& variable);

// How requests served with `settings` report failures (to `errorLog`) and
// the limits of their work.
TCgiOptions CgiOptionsFrom(const TSettings& settings, std::ostream* errorLog);

// The parameters the service connects with for these settings: the data
// source by name through the ODBC access kind, with the login and
// statement time limits.
TDBParameters DatabaseParameters(const TSettings& settings);

#pragma once

#include "reports/ReportLimits.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The service's settings: every one is read here and nowhere else, from the
// environment the web server or supervisor gives the process. An empty
// variable counts as unset. Numbers are whole, in decimal digits, within
// the bounds that what consumes them can take (a value outside is an error
// naming the setting and its bounds).
//   WSXML_DSN                  data-source alias (default "webdorvik")
//   WSXML_USER                 database user name (default "sysdba")
//   WSXML_PASSWORD_FILE        a file whose first line is the password; wins
//   WSXML_PASSWORD             over the password itself (no default)
//   WSXML_MAX_PERIODS          periods one report may cut (1..120000)
//   WSXML_MAX_DEPOSIT_PERIODS  periods times deposits of one report
//                              (1..10^12)
//   WSXML_LOGIN_TIMEOUT        seconds a connection may take to open
//                              (1..3600)
//   WSXML_STATEMENT_TIMEOUT    seconds one statement may run (1..86400)
//   WSXML_REQUEST_TIMEOUT      seconds the whole request may take
//                              (1..86400)
//   WSXML_QUEUE_TIMEOUT        persistent mode: seconds a request may have
//                              waited since the web server received it
//                              before it is refused with 503 (0..86400;
//                              0: never refused for that)
//   WSXML_MAX_CONCURRENT       reports that may run at once on this host
//                              (0..4096; 0: no limit, no slot folder)
//   WSXML_SLOT_DIR             folder of the lock files that count them
//   WSXML_KEPT_CONNECTIONS     persistent mode: open connections a process
//                              keeps, one per data source and user (1..64)
//   WSXML_REQUEST_SETTINGS     persistent mode: the settings, separated by
//                              commas, that a request's FastCGI parameters
//                              may set for that request (default none)
//   WSXML_ERROR_DETAIL         "full": error pages say what failed;
//                              "generic": they say only that it failed
//                              (the error log always has the full message)
//   WSXML_DEBUG_DIR            folder of the statement files of debug=SI
//   WSXML_LOG_DIR              folder of the field-check log
//   WSXML_STATUS_PATHS         "on": the paths /live, /ready and /metrics
//                              answer the service's state (StatusPaths.h)
//                              and the metrics are counted; "off"
//                              (default): every path but "/C" is the
//                              tonnage report
//   WSXML_CATALOGUE            "on": the path /catalogo answers the
//                              catalogue (ReportModule.h: the enclosures,
//                              deposits and the days the movements span);
//                              "off" (default): /catalogo is the tonnage
//                              report, as every path but "/C"
// Besides, the default slot folder comes from RUNTIME_DIRECTORY (systemd's
// RuntimeDirectory=) when it is set.
struct TSettings {
  std::string Alias = "webdorvik";
  std::string Username = "sysdba";
  std::string Password;
  // The variable the password came from: "WSXML_PASSWORD_FILE",
  // "WSXML_PASSWORD", or empty when neither is set.
  std::string PasswordSetting;
  // The file named by WSXML_PASSWORD_FILE, empty when none is.
  std::string PasswordFile;

  TReportLimits Limits;
  int LoginTimeout = 10;
  int StatementTimeout = 60;
  int RequestTimeout = 90;
  int QueueTimeout = 5;
  // Default: twice the processors this host has.
  int MaxConcurrent = 0;
  // Default: "slots" in $RUNTIME_DIRECTORY (the first of its folders) when
  // it is set, else "wsxmldorvik-slots-<user id>" in the system's temporary
  // folder: the slot folder must belong to the service's user, and users
  // that share the temporary folder must not share it.
  std::string SlotDir;
  int KeptConnections = 4;
  // Names of settings, each one of those RequestSettable answers true for.
  std::vector<std::string> RequestSettings;
  bool GenericErrors = false;
  // Empty when unset.
  std::string DebugDir;
  std::string LogDir;
  bool StatusPaths = false;
  bool Catalogue = false;
};

// Gives a variable's value, empty text when it is unset.
using TSettingSource = std::function<std::string(const char* name)>;

// The process environment's value of `name`, empty text when it is unset:
// the source SettingsFromEnvironment reads.
std::string EnvironmentVariable(const char* name);

// Raises std::runtime_error when WSXML_PASSWORD_FILE names a file that
// cannot be read (the message names the setting, not the file or its text),
// when a numeric setting is not a whole number within its bounds,
// WSXML_ERROR_DETAIL is neither "full" nor "generic", WSXML_STATUS_PATHS or
// WSXML_CATALOGUE is neither "on" nor "off", or
// WSXML_REQUEST_SETTINGS names what a request may not set (each message
// names the setting and what it accepts).
TSettings SettingsFromEnvironment();

// As SettingsFromEnvironment, with the variables' values given by
// `variable`.
TSettings SettingsFrom(const TSettingSource& variable);

// Whether a request's FastCGI parameters may ever be allowed to set the
// setting `name` (WSXML_REQUEST_SETTINGS): the login and the per-report
// limits may; what the process shares between requests (the slot folder and
// its count, the kept connections, the folders it writes to, the queue
// limit and WSXML_REQUEST_SETTINGS itself) may not.
bool RequestSettable(std::string_view name);

// Whether the request whose FastCGI parameters `parameter` gives sets any
// of the settings the process allows (settings.RequestSettings).
bool SetsRequestSettings(const TSettings& settings, const TSettingSource& parameter);

// The settings of one request: those of `process` (read from `variable`),
// with each setting that process.RequestSettings names taken from the
// request's `parameter` where it gives one. Raises as SettingsFrom.
TSettings SettingsForRequest(const TSettings& process, const TSettingSource& variable,
                             const TSettingSource& parameter);

// Reads the password file of `settings` again (after a refused login, the
// password may have been rotated): answers true when its first line
// differs from settings.Password, which it then replaces. Answers false when
// the password does not come from a file or the file cannot be read.
bool RereadPasswordFile(TSettings& settings);

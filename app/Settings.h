#pragma once

#include <string>

// The service's three settings, read from the environment the web server
// gives the CGI process:
//   WSXML_DSN            data-source alias (default "webdorvik")
//   WSXML_USER           database user name (default "sysdba")
//   WSXML_PASSWORD_FILE  a file whose first line is the password; wins over
//   WSXML_PASSWORD       the password itself (no default)
// An empty variable counts as unset.
struct TSettings {
  std::string Alias = "webdorvik";
  std::string Username = "sysdba";
  std::string Password;
};

// Raises std::runtime_error when WSXML_PASSWORD_FILE names a file that
// cannot be read; the message names the setting, not the file or its text.
TSettings SettingsFromEnvironment();

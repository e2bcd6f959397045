#pragma once

#include <string>
#include <vector>

// The files unixODBC reads its lists from, found by its rules:
//   user data sources    $ODBCINI, else .odbc.ini in the home folder of the
//                        process's user (from the user database, not $HOME)
//   system data sources  odbc.ini in $ODBCSYSINI, else in /etc
//   drivers              $ODBCINSTINI (a file name) or odbcinst.ini, in the
//                        folder of the system list
// "/etc" is the folder Debian's unixODBC is built with.
struct TOdbcIniFile {
  std::string list;      // "user data sources", "system data sources", "drivers"
  std::string path;
  std::string chosenBy;  // the variable that named it, or "default"
};

// The three files, in the order above. Reads the environment on every call.
std::vector<TOdbcIniFile> OdbcIniFiles();

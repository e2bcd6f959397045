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

// unixODBC opens the user's list for appending whenever it looks a data
// source up or connects, and so creates an empty .odbc.ini in the home
// folder of a user that has none. When ODBCINI is not set and `homeFolder`
// holds no .odbc.ini, this points ODBCINI at /dev/null, which reads as the
// same empty list and cannot be created; when it set ODBCINI so before and
// the list has appeared since, it takes ODBCINI away again. A process calls
// it before its first ODBC call and again when it reads its settings again.
void KeepUserListUncreated(const std::string& homeFolder);
// The same for the home folder of the process's user, the one unixODBC uses.
void KeepUserListUncreated();

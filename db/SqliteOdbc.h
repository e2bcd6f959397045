#pragma once

#include "db/OdbcHandle.h"

#include <string>

// What the SQLite ODBC driver (sqliteodbc, libsqlite3odbc) needs to keep
// within the time limits of OdbcTimeouts.h. It ignores both ODBC timeout
// attributes; a connection waits for another connection's lock (a writer's)
// as long as the driver's busy timeout allows, which is the data source's
// "Timeout" in milliseconds (100000 when absent). Connecting waits too: the
// driver reads the schema while it connects. So an OdbcConnection with limits
// opens such a data source with a connection text that sets the busy timeout
// to the login limit, and once connected sets SQLite's own busy timeout to
// the statement limit ("PRAGMA busy_timeout"), which takes the place of the
// driver's. SQLCancel (sqlite3_interrupt) does not end a wait of SQLite's
// busy timeout; the statement limit does.

// True when the data source `dsn` is served by sqliteodbc: the file of its
// driver (its Driver entry, or the driver list's file for that driver) is
// libsqlite3odbc.
bool ServedBySqliteOdbc(const std::string& dsn);

// The connection text that opens the data source `dsn` as SQLConnect would
// with `user` and `password`, with a busy timeout of `seconds` while it
// connects. Two readers take it apart. The driver knows no braces: it
// splits the text at every ';', names an attribute by what comes before the
// first '=' of a piece (in any letter case; the first piece of a name wins)
// and takes the rest of the piece as its value; a NUL ends the text. The
// driver manager reads ODBC's braces: a value that begins with '{' runs to
// its closing '}', and what follows is read as further attributes. So each
// value goes in as it is, as SQLConnect hands it over, and one that holds
// ';' or a NUL character or begins with '{' raises EDBError, whose message
// names the value (the data source name, the user name or the password) but
// never shows it.
std::string SqliteOdbcConnectionText(const std::string& dsn, const std::string& user, const std::string& password,
                                     int seconds);

// Sets the busy timeout of an open sqliteodbc connection to `seconds`;
// raises EDBError when the driver refuses.
void SetSqliteBusyTimeout(const OdbcHandle& connection, int seconds);

// The file of the SQLite connection's main database, as the engine names it
// (PRAGMA database_list); empty for one in memory. Raises EDBError.
std::string SqliteDatabaseFile(const OdbcHandle& connection);

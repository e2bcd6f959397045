#include "db/SqliteOdbc.h"

#include "db/DBError.h"
#include "db/OdbcConnection.h"
#include "db/WideText.h"
#include "db/version.h"

#include <sqlext.h>

#include <algorithm>
#include <climits>

namespace {

// The driver and SQLite count the busy timeout in milliseconds, as an int.
std::string Milliseconds(int seconds) {
  return std::to_string(std::min<long long>(static_cast<long long>(seconds) * 1000, INT_MAX));
}

std::string LowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool NamesSqliteOdbc(const std::string& file) { return LowerAscii(file).find("sqlite3odbc") != std::string::npos; }

}  // namespace

bool ServedBySqliteOdbc(const std::string& dsn) {
  const std::string driver = DataSourceDriver(dsn);
  return !driver.empty() && (NamesSqliteOdbc(driver) || NamesSqliteOdbc(DriverLibrary(driver)));
}

std::string SqliteOdbcConnectionText(const std::string& dsn, const std::string& user, const std::string& password,
                                     int seconds) {
  // The driver reads no braced value: the timeout comes before them.
  return "DSN=" + dsn + ";Timeout=" + Milliseconds(seconds) + ";UID=" + OdbcBraced(user) +
         ";PWD=" + OdbcBraced(password);
}

void SetSqliteBusyTimeout(const OdbcHandle& connection, int seconds) {
  const OdbcHandle stmt = AllocateOdbcHandle(SQL_HANDLE_STMT, &connection);
  SqlWideString text = ToSqlWide("PRAGMA busy_timeout = " + Milliseconds(seconds));
  CheckOdbc(SQLExecDirectW(stmt.Get(), text.data(), static_cast<SQLINTEGER>(text.size())), SQL_HANDLE_STMT,
            stmt.Get(), "Cannot set the busy timeout of the SQLite connection");
}

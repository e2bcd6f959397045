#include "db/version.h"

#include "db/OdbcHandle.h"
#include "db/WideText.h"

#include <sqlext.h>
#include <sys/utsname.h>

#include <cstring>
#include <stdexcept>

namespace {

std::string UpperAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// The driver listed for `upperName` in one of the driver manager's lists.
std::string DriverInList(SQLHENV env, SQLUSMALLINT firstOfList, const std::string& upperName) {
  SQLUSMALLINT direction = firstOfList;
  for (;;) {
    SQLWCHAR name[SQL_MAX_DSN_LENGTH * 4 + 1] = {};
    SQLWCHAR description[1024] = {};
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT descriptionLength = 0;
    const SQLRETURN rc = SQLDataSourcesW(env, direction, name, sizeof name / sizeof name[0], &nameLength, description,
                                         sizeof description / sizeof description[0], &descriptionLength);
    if (!SQL_SUCCEEDED(rc)) return {};
    if (UpperAscii(FromSqlWide(name)) == upperName) return FromSqlWide(description);
    direction = SQL_FETCH_NEXT;
  }
}

}  // namespace

std::string DataSourceDriver(const std::string& dsn) {
  const std::string upperName = UpperAscii(dsn);
  OdbcHandle env = NewOdbcEnvironment();
  std::string driver = DriverInList(env.Get(), SQL_FETCH_FIRST_USER, upperName);
  if (driver.empty()) driver = DriverInList(env.Get(), SQL_FETCH_FIRST_SYSTEM, upperName);
  return driver;
}

std::string EngineFromDriverName(const std::string& driverName) {
  struct Row {
    const char* contains;
    const char* engine;
  };
  static constexpr Row kRows[] = {
      {"ACCESS", "ACCESS"}, {"INTERBASE", "INTERBASE"}, {"ADAPTIVE", "SYBASE"}, {"IB7", "INTERBASE"},
      {"SQL SERVER", "SQLSERVER"}, {"ORACLE", "ORACLE"}, {"MYSQL", "MYSQL"}, {"DBASE", "DBF"},
  };
  const std::string upper = UpperAscii(driverName);
  std::string engine;
  for (const Row& row : kRows)
    if (upper.find(row.contains) != std::string::npos) engine = row.engine;
  return engine;
}

std::string Driver_ODBC(const std::string& ODBC, bool /*es_64_bits*/) {
  const std::string driver = DataSourceDriver(ODBC);
  if (driver.empty()) return {};
  return EngineFromDriverName(driver);
}

bool SO64Bits() {
  struct utsname system {};
  if (uname(&system) != 0) throw std::runtime_error("Bad process handle");
  const std::string machine = system.machine;
  const bool kernelIs64 = machine == "x86_64" || machine == "aarch64" || machine == "ppc64" ||
                          machine == "ppc64le" || machine == "s390x" || machine == "riscv64" || machine == "ia64";
  return sizeof(void*) == 4 && kernelIs64;
}

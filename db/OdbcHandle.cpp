#include "db/OdbcHandle.h"

#include "db/DBError.h"

#include <sqlext.h>

#include <clocale>
#include <cstring>
#include <langinfo.h>

namespace {

// The driver manager converts the wide text of the program to the narrow
// text of drivers without wide entry points (the SQLite driver is one) by
// the process's character type. Make that UTF-8, so that non-ASCII letters
// reach such drivers intact.
void UseUtf8ForNarrowDrivers() {
  static const bool done = [] {
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
      if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "en_US.UTF-8");
    return true;
  }();
  (void)done;
}

}  // namespace

OdbcHandle AllocateOdbcHandle(SQLSMALLINT type, const OdbcHandle* parent) {
  SQLHANDLE handle = SQL_NULL_HANDLE;
  const SQLHANDLE parentHandle = parent ? parent->Get() : SQL_NULL_HANDLE;
  const SQLRETURN rc = SQLAllocHandle(type, parentHandle, &handle);
  if (!SQL_SUCCEEDED(rc)) {
    if (parent) throw OdbcDiagnostics(parent->Type(), parentHandle, "Cannot allocate an ODBC handle");
    throw EDBError("Cannot allocate an ODBC environment");
  }
  return OdbcHandle(type, handle);
}

OdbcHandle NewOdbcEnvironment() {
  UseUtf8ForNarrowDrivers();
  OdbcHandle env = AllocateOdbcHandle(SQL_HANDLE_ENV, nullptr);
  CheckOdbc(SQLSetEnvAttr(env.Get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
            SQL_HANDLE_ENV, env.Get(), "Cannot select ODBC 3");
  return env;
}

#include "db/OdbcHandle.h"

#include "db/DBError.h"

#include <sqlext.h>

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
  OdbcHandle env = AllocateOdbcHandle(SQL_HANDLE_ENV, nullptr);
  CheckOdbc(SQLSetEnvAttr(env.Get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
            SQL_HANDLE_ENV, env.Get(), "Cannot select ODBC 3");
  return env;
}

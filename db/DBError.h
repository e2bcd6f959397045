#pragma once

#include <sql.h>

#include <stdexcept>
#include <string>

// The one error type of the data layer. It carries what the driver said
// (SQLSTATE, native code and message) so that callers and the error page can
// show what went wrong without knowing ODBC. Its message never holds a
// password: connection errors are scrubbed before they are raised.
class EDBError : public std::runtime_error {
public:
  EDBError(const std::string& message, std::string sqlState = {}, long nativeCode = 0);

  const std::string& SqlState() const { return sqlState_; }
  long NativeCode() const { return nativeCode_; }

private:
  std::string sqlState_;
  long nativeCode_;
};

// Collects the diagnostic records of a handle into an EDBError whose message
// is "<what>: [SQLSTATE] driver message" (all records, separated by "; ").
EDBError OdbcDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle, const std::string& what);

// Raises OdbcDiagnostics(...) unless rc is SQL_SUCCESS or SQL_SUCCESS_WITH_INFO.
void CheckOdbc(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, const std::string& what);

// `text` with every occurrence of `secret`, in any mix of ASCII letter case,
// replaced by "***" (an empty secret changes nothing). Servers fold the case
// of unquoted names they echo: PostgreSQL reports a table named after the
// password in lower case.
std::string HideSecret(std::string text, const std::string& secret);

// A failed connection's error as `what` and the driver's SQLSTATEs, its
// messages left out when any of them holds `secret`: masking the secret in a
// sentence would let the words around it give it away.
EDBError ConnectionError(SQLSMALLINT handleType, SQLHANDLE handle, const std::string& what,
                         const std::string& secret);

// Whether the error says that the connection itself failed (the server went
// away, the link broke), so that the same work may succeed on a connection
// opened again: SQLSTATE class 08, PostgreSQL's server shutdown or start
// (57P01 to 57P03), or what a driver reports in their place.
bool IsConnectionFailure(const EDBError& error);

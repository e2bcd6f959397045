#include "db/OdbcTimeouts.h"

#include <sqlext.h>

#include <algorithm>

namespace {

// A failure this close to the limit, or half the limit when that is less,
// counts as the limit's: drivers count their limits in whole seconds of the
// wall clock (libpq's connect_timeout ends as soon as the second it falls
// in has begun, so up to a second early), and their clock starts a little
// after this one.
constexpr std::chrono::milliseconds kClockSlack{1000};

SQLPOINTER Seconds(int seconds) { return reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(seconds)); }

}  // namespace

void SetLoginTimeout(SQLHDBC connection, int seconds) {
  if (seconds > 0) SQLSetConnectAttr(connection, SQL_ATTR_LOGIN_TIMEOUT, Seconds(seconds), 0);
}

void SetStatementTimeout(SQLHSTMT statement, int seconds) {
  if (seconds > 0) SQLSetStmtAttr(statement, SQL_ATTR_QUERY_TIMEOUT, Seconds(seconds), 0);
}

TTimedCall::TTimedCall(int seconds) : seconds_(seconds), started_(std::chrono::steady_clock::now()) {}

std::string TTimedCall::Failure(const std::string& what, const std::string& timedOut) const {
  if (seconds_ <= 0) return what;
  const auto elapsed = std::chrono::steady_clock::now() - started_;
  const std::chrono::milliseconds limit = std::chrono::seconds(seconds_);
  if (elapsed + std::min(kClockSlack, limit / 2) < limit) return what;
  return timedOut + " of " + std::to_string(seconds_) + " s";
}

#pragma once

#include <sql.h>

#include <utility>

// Owns one ODBC handle and frees it in its destructor. Not copyable; a moved-
// from handle owns nothing.
class OdbcHandle {
public:
  OdbcHandle() = default;
  OdbcHandle(SQLSMALLINT type, SQLHANDLE handle) : type_(type), handle_(handle) {}
  ~OdbcHandle() { Reset(); }

  OdbcHandle(const OdbcHandle&) = delete;
  OdbcHandle& operator=(const OdbcHandle&) = delete;
  OdbcHandle(OdbcHandle&& other) noexcept
      : type_(other.type_), handle_(std::exchange(other.handle_, nullptr)) {}
  OdbcHandle& operator=(OdbcHandle&& other) noexcept {
    if (this != &other) {
      Reset();
      type_ = other.type_;
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }

  SQLHANDLE Get() const { return handle_; }
  SQLSMALLINT Type() const { return type_; }
  explicit operator bool() const { return handle_ != SQL_NULL_HANDLE; }

  // Gives up the handle without freeing it: another owner frees it.
  SQLHANDLE Release() { return std::exchange(handle_, nullptr); }

  void Reset() {
    if (handle_ != SQL_NULL_HANDLE) SQLFreeHandle(type_, std::exchange(handle_, nullptr));
  }

private:
  SQLSMALLINT type_ = 0;
  SQLHANDLE handle_ = nullptr;
};

// Allocates a handle of `type` under `parent` (SQL_NULL_HANDLE for an
// environment); raises EDBError when the driver manager refuses.
OdbcHandle AllocateOdbcHandle(SQLSMALLINT type, const OdbcHandle* parent);

// A new ODBC 3 environment. Text for drivers without wide entry points is
// converted by the process's character type, which the program sets first
// (ProcessLocale.h).
OdbcHandle NewOdbcEnvironment();

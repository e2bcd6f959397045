#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

// What a process needs to know of a data source before it connects, looked
// up once per data source: unixODBC reads its lists (odbc.ini, odbcinst.ini,
// the user's list) afresh on every lookup, several times over. A process
// that serves request after request asks this one, and calls Forget when the
// lists may have changed: after its settings are read again (SIGHUP) and
// after a login failed. Safe to use from any thread.
class TDataSourceLookup {
public:
  // The engine name of `dsn`, as Driver_ODBC answers it (version.h).
  std::string Engine(const std::string& dsn);
  // Whether sqliteodbc serves `dsn`, as ServedBySqliteOdbc answers it
  // (SqliteOdbc.h).
  bool ServedBySqlite(const std::string& dsn);
  // The next lookup of every data source reads the lists again.
  void Forget();

private:
  struct Facts {
    std::optional<std::string> engine;
    std::optional<bool> sqlite;
  };

  // The fact `member` of `dsn`: as kept, else read by `read` (outside the
  // lock: the driver manager reads files) and kept.
  template <typename T, typename Read>
  T Remembered(const std::string& dsn, std::optional<T> Facts::*member, Read read);

  std::mutex mutex_;
  std::map<std::string, Facts> facts_;
};

// The lookup of this process.
TDataSourceLookup& ProcessDataSources();

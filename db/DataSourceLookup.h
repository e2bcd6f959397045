#pragma once

#include <map>
#include <mutex>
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
    bool engineKnown = false;
    std::string engine;
    bool sqliteKnown = false;
    bool sqlite = false;
  };

  std::mutex mutex_;
  std::map<std::string, Facts> facts_;
};

// The lookup of this process.
TDataSourceLookup& ProcessDataSources();

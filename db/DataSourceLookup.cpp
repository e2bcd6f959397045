#include "db/DataSourceLookup.h"

#include "db/SqliteOdbc.h"
#include "db/version.h"

std::string TDataSourceLookup::Engine(const std::string& dsn) {
  {
    const std::lock_guard lock(mutex_);
    const Facts& known = facts_[dsn];
    if (known.engineKnown) return known.engine;
  }
  // Outside the lock: the driver manager reads files.
  std::string engine = Driver_ODBC(dsn, false);
  const std::lock_guard lock(mutex_);
  Facts& facts = facts_[dsn];
  facts.engineKnown = true;
  facts.engine = engine;
  return engine;
}

bool TDataSourceLookup::ServedBySqlite(const std::string& dsn) {
  {
    const std::lock_guard lock(mutex_);
    const Facts& known = facts_[dsn];
    if (known.sqliteKnown) return known.sqlite;
  }
  const bool sqlite = ServedBySqliteOdbc(dsn);
  const std::lock_guard lock(mutex_);
  Facts& facts = facts_[dsn];
  facts.sqliteKnown = true;
  facts.sqlite = sqlite;
  return sqlite;
}

void TDataSourceLookup::Forget() {
  const std::lock_guard lock(mutex_);
  facts_.clear();
}

TDataSourceLookup& ProcessDataSources() {
  static TDataSourceLookup lookup;
  return lookup;
}

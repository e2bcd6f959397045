#pragma once

#include "db/OdbcConnection.h"

#include <memory>
#include <string>

// A text that changes whenever what a read snapshot of the connection sees
// may have changed, for caching what was read in an earlier snapshot of
// the same connection. Call it inside the snapshot (TReadSnapshot), after
// its first statement that reads.
// - SQLite: "PRAGMA data_version", which changes when another connection
//   commits; it counts per connection, so two connections' texts never
//   compare.
// - PostgreSQL: the snapshot itself (xmin:xmax:running transactions), the
//   same for two snapshots exactly when both see the same transactions.
// Empty for any other engine: it has no such text, and nothing may be
// cached. Raises EDBError when the engine refuses the statement.
std::string DataVersion(const std::shared_ptr<OdbcConnection>& connection);

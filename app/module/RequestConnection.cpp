#include "app/module/RequestConnection.h"

std::unique_ptr<DBConn> ConnectForRequest(const TDBParameters& parameters, const TProcessResources& process) {
  TConnectionCache* connections = process.Connections;
  auto base = std::make_unique<DBConn>();
  const TConnectionCache::Key login{parameters.Alias, parameters.Username, parameters.Password};
  if (std::shared_ptr<OdbcConnection> kept = connections ? connections->Borrow(login) : nullptr) {
    kept->SetTimeouts(parameters.Timeouts);
    base->Attach(parameters, "", std::move(kept));
    return base;
  }
  base->Connect(parameters, "");
  process.Metrics.CountConnectionOpen(base->IsConnected());
  if (connections && base->IsConnected()) connections->Keep(login, base->Connection());
  return base;
}

#include "app/module/RequestConnection.h"

#include "app/ops/ServiceMetrics.h"

std::unique_ptr<DBConn> ConnectForRequest(const TDBParameters& parameters, TConnectionCache* connections) {
  auto base = std::make_unique<DBConn>();
  const TConnectionCache::Key login{parameters.Alias, parameters.Username, parameters.Password};
  if (std::shared_ptr<OdbcConnection> kept = connections ? connections->Borrow(login) : nullptr) {
    kept->SetTimeouts(parameters.Timeouts);
    base->Attach(parameters, "", std::move(kept));
    return base;
  }
  base->Connect(parameters, "");
  ProcessMetrics().CountConnectionOpen(base->IsConnected());
  if (connections && base->IsConnected()) connections->Keep(login, base->Connection());
  return base;
}

#include "app/module/Readiness.h"

#include <exception>

#include "app/module/DatabaseParameters.h"
#include "app/module/RequestConnection.h"
#include "app/ops/ErrorLog.h"
#include "db/ImpQuery.h"
#include "reports/ReportTables.h"

std::string ReadinessProblem(TSettings settings, const TProcessResources& process) {
  settings.StatementTimeout = settings.LoginTimeout;
  try {
    const std::unique_ptr<DBConn> base = ConnectForRequest(DatabaseParameters(settings), process);
    if (!base->IsConnected()) {
      const std::string why = base->LastConnectError();
      return MaskSecret("No connection to the data source \"" + settings.Alias + "\"" + (why.empty() ? "" : ": " + why),
                        settings.Password);
    }
    TImpQuery probe(*base);
    probe.CarpetaLog = settings.LogDir;
    probe.GetSql().Add("select * from " + ReportTables().front().name + " where 1=0");
    probe.SetActive(true);
    probe.SetActive(false);
    return {};
  } catch (const std::exception& error) {
    if (process.Connections) process.Connections->DropInUse();
    return MaskSecret(error.what(), settings.Password);
  } catch (...) {
    if (process.Connections) process.Connections->DropInUse();
    return "Unknown error";
  }
}

#include "app/module/Readiness.h"

#include <exception>

#include "app/module/WebModuleUnit1.h"
#include "app/ops/ErrorLog.h"
#include "db/ImpQuery.h"
#include "reports/ReportTables.h"

std::string ReadinessProblem(TSettings settings, TConnectionCache* connections) {
  settings.StatementTimeout = settings.LoginTimeout;
  try {
    TWebModule1 module(settings, connections);
    if (!module.Cons) {
      const std::string why = module.Base->LastConnectError();
      return MaskSecret("No connection to the data source \"" + settings.Alias + "\"" + (why.empty() ? "" : ": " + why),
                        settings.Password);
    }
    module.Cons->SetActive(false);
    module.Cons->GetSql().Clear();
    module.Cons->GetSql().Add("select * from " + ReportTables().front().name + " where 1=0");
    module.Cons->SetActive(true);
    module.Cons->SetActive(false);
    return {};
  } catch (const std::exception& error) {
    if (connections) connections->DropInUse();
    return MaskSecret(error.what(), settings.Password);
  } catch (...) {
    if (connections) connections->DropInUse();
    return "Unknown error";
  }
}

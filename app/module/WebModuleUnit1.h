#pragma once

#include "app/http/WebModule.h"
#include "app/module/ProcessResources.h"
#include "app/module/Settings.h"
#include "db/DBConn.h"
#include "reports/ReportModule.h"

#include <vector>

// The service's web module: created afresh for every request, it connects
// to the configured data source and answers "/C" with the container report,
// "/catalogo" with the catalogue when the settings turn it on
// (WSXML_CATALOGUE), and every other path with the tonnage report. Each
// path is compared without regard to ASCII case. Documents are typed
// "text/xml; charset=windows-1252", the code page the answer is written in.
class TWebModule1 : public TWebModule, public TReportModule {
public:
  // With the process's connections, the module uses the open connection
  // kept there for its login, and leaves a connection it opens there; it
  // counts the connections it opens in the process's metrics. Both must
  // outlive the module.
  TWebModule1(const TSettings& settings, TProcessResources process);

  const std::vector<TWebActionItem>& Actions() const override { return actions_; }
  // The SQLSTATE of a data-layer error.
  std::string ErrorCode(const std::exception& error) const override;
  // True for a data-layer error.
  bool FromDriver(const std::exception& error) const override;
  // True for the report layer's ERequestError.
  bool FromClient(const std::exception& error) const override;

  // Fills the connection parameters from the settings and connects a new
  // Base; builds a new query object (Cons) on it only when the connection is
  // open. A failed connection is not an error here: every report then
  // answers the error page. Called again, it replaces Base and Cons
  // together, and the earlier connection closes with them (unless the
  // cache keeps it).
  void WebModuleCreate(const TSettings& settings);

  TDBParameters DBParameters;

private:
  std::vector<TWebActionItem> actions_;
  TProcessResources process_;
  std::string carpetaLog_;
};

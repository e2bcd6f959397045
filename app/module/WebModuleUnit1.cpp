#include "app/module/WebModuleUnit1.h"

#include "app/http/CataloguePath.h"
#include "app/module/DatabaseParameters.h"
#include "app/module/RequestConnection.h"
#include "db/DBError.h"
#include "reports/RequestError.h"

namespace {

constexpr const char* kReportContentType = "text/xml; charset=windows-1252";

// Runs a report handler as a web action: the document becomes the content,
// typed text/xml.
template <typename Handler>
auto ReportAction(TWebModule1& module, Handler handler) {
  return [&module, handler](TWebRequest& Request, TWebResponse& Response, bool&) {
    const TRequestValues values = [&Request](std::string_view name) { return Request.QueryFields.Values(name); };
    Response.Content = (module.*handler)(values);
    Response.ContentType = kReportContentType;
  };
}

}  // namespace

TWebModule1::TWebModule1(const TSettings& settings, TProcessResources process) : process_(process) {
  actions_ = {
      {"Toneladas", "/T", true, ReportAction(*this, &TWebModule1::XmlToneladas)},
      {"Contenedores", "/C", false, ReportAction(*this, &TWebModule1::XmlContenedores)},
  };
  if (settings.Catalogue)
    actions_.push_back({"Catalogo", kCataloguePath, false, ReportAction(*this, &TWebModule1::XmlCatalogo)});
  Limites = settings.Limits;
  CarpetaDebug = settings.DebugDir;
  carpetaLog_ = settings.LogDir;
  WebModuleCreate(settings);
}

void TWebModule1::WebModuleCreate(const TSettings& settings) {
  Cons.reset();
  Base.reset();
  DBParameters = DatabaseParameters(settings);
  Base = ConnectForRequest(DBParameters, process_);
  if (Base->IsConnected()) {
    Cons = std::make_unique<TImpQuery>(*Base);
    Cons->CarpetaLog = carpetaLog_;
  }
}

std::string TWebModule1::ErrorCode(const std::exception& error) const {
  if (const auto* dbError = dynamic_cast<const EDBError*>(&error)) return dbError->SqlState();
  return {};
}

bool TWebModule1::FromDriver(const std::exception& error) const {
  return dynamic_cast<const EDBError*>(&error) != nullptr;
}

bool TWebModule1::FromClient(const std::exception& error) const {
  return dynamic_cast<const ERequestError*>(&error) != nullptr;
}

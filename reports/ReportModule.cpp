#include "reports/ReportModule.h"

#include <stdexcept>

TReportModule::TReportModule() = default;
TReportModule::~TReportModule() = default;

TImpQuery& TReportModule::Consulta() {
  if (Cons) return *Cons;
  std::string message = "No connection to the database";
  if (Base) {
    message += " (data source \"" + Base->Alias + "\")";
    if (!Base->LastConnectError().empty()) message += ": " + Base->LastConnectError();
  }
  throw std::runtime_error(message);
}

std::string TReportModule::XmlToneladas(const TRequestValues&) {
  Consulta();
  throw std::runtime_error("not implemented");
}

std::string TReportModule::XmlContenedores(const TRequestValues&) {
  Consulta();
  throw std::runtime_error("not implemented");
}

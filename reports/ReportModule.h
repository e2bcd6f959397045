#pragma once

#include "db/DBConn.h"
#include "db/ImpQuery.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

// The value of a request parameter by name (first match, ignoring case;
// empty when absent).
using TRequestValues = std::function<std::string(std::string_view name)>;

// What the two reports of one request work on: the connection, the one
// query object that runs every statement, and the time stamps of the
// request's steps. One instance serves exactly one request.
class TReportModule {
public:
  TReportModule();
  virtual ~TReportModule();
  TReportModule(const TReportModule&) = delete;
  TReportModule& operator=(const TReportModule&) = delete;

  // The tonnage report ("T") and the container report ("C"): each answers
  // the document's text (UTF-8) or raises an error.
  std::string XmlToneladas(const TRequestValues& Request);
  std::string XmlContenedores(const TRequestValues& Request);

  std::unique_ptr<DBConn> Base;
  // Absent when the connection could not be opened.
  std::unique_ptr<TImpQuery> Cons;

protected:
  // Cons, or an error saying the database could not be reached.
  TImpQuery& Consulta();

  double FInicial = 0;
  double FFinal = 0;
  double FPrimeraCons = 0;
  double FSegundaCons = 0;
  bool debug = false;
};

#pragma once

#include "db/DBConn.h"
#include "db/ImpQuery.h"
#include "model/Periodos.h"
#include "model/RecintosXml.h"
#include "model/StringList.h"
#include "reports/ReportLimits.h"
#include "reports/ReportRequest.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

struct TPriorSum;
struct TReportKind;

// What the two reports of one request work on: the connection, the one
// query object that runs every statement, the period tree in which the
// movement rows are filed (Fechas), the output tree the document shows
// (RecintosXml) and the time stamps of the request's steps. One instance
// serves exactly one request: the trees only grow.
class TReportModule {
public:
  TReportModule();
  virtual ~TReportModule();
  TReportModule(const TReportModule&) = delete;
  TReportModule& operator=(const TReportModule&) = delete;

  // The tonnage report ("T") and the container report ("C"): each answers
  // the document's text (UTF-8) or raises an error. All statements of one
  // report, from the deposit selection to the last enclosure lookup, run in
  // one read-only transaction that reads one state of the database
  // (TReadSnapshot), however writers commit meanwhile; it ends with the
  // report, also when the report fails.
  std::string XmlToneladas(const TRequestValues& Request);
  std::string XmlContenedores(const TRequestValues& Request);
  // The catalogue (CatalogueXml.h): the enclosures, their deposits and the
  // days the movements span, read in one read-only transaction like a
  // report. Takes no request parameter. Answers the document's text (UTF-8)
  // or raises an error.
  std::string XmlCatalogo(const TRequestValues& Request);

  // Codes of the deposits above 0 of the enclosures `aduanas` (all when
  // empty; port deposits only with `Intraportuarios`), ascending, joined
  // with ","; empty when none. Leaves Cons open on its result.
  std::string agrego_depositos(const std::string& aduanas, bool Intraportuarios);
  // The enclosure of a deposit, 0 when the deposit is unknown. Answers are
  // kept for the rest of the request.
  int32_t doy_Recinto(int32_t CodDepo);
  // Looks up the enclosures of the deposits `codigos` that doy_Recinto does
  // not know yet, in one statement per kCodigosPorSentencia codes, and keeps
  // them for it (0 for an unknown deposit).
  void busco_Recintos(const std::vector<int32_t>& codigos);

  // Enclosures and deposits of the answer from the first period's deposits.
  void Armo_DepositosXML();
  // Each deposit's stored opening balance, times its container coefficient;
  // read in one statement per kCodigosPorSentencia deposits.
  void cargo_saldos_iniciales();
  // Copies each deposit's movements of every period into its node (boxes
  // and TEUs times the coefficient), sorts and prunes every enclosure.
  void Paso_Datos_a_DepositoXML();
  // The running balance ("TOT") of every deposit period and every
  // enclosure's totals per period. Runs once per request.
  void Calculo_Totales();
  // Runs the two steps above and appends the document's lines to `l`, each
  // followed by CR LF; `tipo` "T" writes weights, "C" boxes and TEUs.
  void GeneroXML(std::string& l, const std::string& tipo);

  // The most codes one statement lists after "in": the lookups by deposit
  // take the codes in chunks of this many.
  static constexpr std::size_t kCodigosPorSentencia = 500;

  // How large one report may grow; checked before the trees are filled.
  TReportLimits Limites;
  // Where debug=SI saves the statements (WSXML_DEBUG_DIR); with debug=SI an
  // empty folder fails the request.
  std::string CarpetaDebug;
  // Whether the reports take their opening balances from the summary the
  // database keeps of the movements before a range, where it has one
  // (OpeningBalance.cpp). Off, they always run statement 2; tests compare
  // the two roads.
  bool UsoResumen = true;
  // How many deposits of the last report took their opening balance from
  // the summary.
  int SaldosDelResumen = 0;

  // The request's connection, and the query object that runs every
  // statement of the reports on it (absent when the connection could not be
  // opened). Cons shares Base's ODBC connection and keeps it open for as
  // long as it lives, whatever becomes of Base; whoever replaces Base
  // replaces Cons with it, so that the reports run on the new connection.
  std::unique_ptr<DBConn> Base;
  std::unique_ptr<TImpQuery> Cons;
  TPeriodos Fechas;
  TRecintosXml RecintosXml;

protected:
  // Cons, or an error saying the database could not be reached.
  TImpQuery& Consulta();
  // Runs with each of the report's two statements just before it opens,
  // given its lines and the name of its debug file ("uno.txt" for the
  // movements of the range, "dos.txt" for those before it): saves the lines
  // there when the request asks for debugging.
  virtual void AntesDeAbrir(const TStringList& lines, const char* debugFile);

  // Whether statement 1 runs regrouped for the deposits `lista`: never when
  // the request asks for debugging (the debug file then holds the written
  // statement, and that is what runs), on SQLite only, and only where
  // UnaFilaPorDeposito holds. May run a statement on Cons.
  virtual bool UsoReagrupado(const std::string& lista);
  // Whether every deposit of `lista` joins at most one row of depositos
  // and aduanas, where both forms of statement 1 answer the same sums (see
  // ReportModule.cpp). Runs a statement on Cons and closes it.
  bool UnaFilaPorDeposito(const std::string& lista);

  double FInicial = 0;
  double FFinal = 0;
  double FPrimeraCons = 0;
  double FSegundaCons = 0;
  bool debug = false;

private:
  // Raises when the request's periods, or its periods times its deposits,
  // pass the limits; the message names the limit and its setting.
  void CompruebaLimites(const TReportRequest& pedido) const;
  // The road both reports take; `kind` holds what differs.
  std::string Reporte(const TRequestValues& Request, const TReportKind& kind);
  // Statement 1 of `kind` for the request: the regrouped form
  // (TReportKind::MovimientosReagrupados) where UsoReagrupado says so, else
  // the written one.
  TStringList MovimientosDelRango(const TReportKind& kind, const TReportRequest& pedido, const std::string& lista);
  // Clears Cons, gives it `lines`, runs AntesDeAbrir, and opens it.
  void AbroSentencia(const TStringList& lines, const char* debugFile);
  // Runs `select` with the line "where <columna> in (...)" for the distinct
  // `codigos`, kCodigosPorSentencia at most per statement, and calls `fila`
  // on each row of each statement. Runs nothing without codes.
  void PorTandas(const std::string& select, const char* columna, std::vector<int32_t> codigos,
                 const std::function<void(TImpQuery&)>& fila);
  void ArchivoMovimientosDelRango(const TReportKind& kind);
  // Adds the movements before the range to the deposits' opening balances:
  // from the summary where the database has one and it sums exactly what
  // statement 2 sums, from statement 2 for the other deposits (all of them
  // when the request asks for debugging).
  void SumoAnteriores(const TReportKind& kind, const TReportRequest& pedido, const std::string& lista);
  // Whether the database keeps `kind`'s summary. Runs a statement on Cons.
  bool TieneResumen(const TReportKind& kind);
  // Files into `filas` the rows of statement 2 that the summary gives
  // exactly, and answers the deposits it cannot give. Runs statements on
  // Cons.
  std::set<int32_t> AnterioresDelResumen(const TReportKind& kind, const TReportRequest& pedido,
                                         const std::string& lista, std::vector<TPriorSum>& filas);
  // Appends the rows of the open statement 2 (or a statement with its
  // columns) to `filas`.
  void LeoAnteriores(const TReportKind& kind, std::vector<TPriorSum>& filas);

  std::unordered_map<int32_t, int32_t> recintos_;
};

#include "reports/ReportModule.h"

#include "db/ReadSnapshot.h"
#include "model/DateValue.h"
#include "model/funciones.h"
#include "reports/Catalogue.h"
#include "reports/CatalogueXml.h"
#include "reports/DebugFiles.h"
#include "reports/ReportKinds.h"
#include "reports/RequestError.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_set>

namespace {

// The distinct codes of a code list, read as the period tree reads them.
int64_t CuentoCodigos(const std::string& codigos) {
  std::unordered_set<int32_t> distintos;
  for (const std::string& campo : campos_de_lista(codigos)) distintos.insert(leo_entero(campo));
  return static_cast<int64_t>(distintos.size());
}

TCampos Campos(TImpQuery& cons, const std::vector<const char*>& nombres) {
  TCampos campos;
  for (const char* nombre : nombres) campos.push_back(&cons.FieldByName(nombre));
  return campos;
}

}  // namespace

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

std::string TReportModule::XmlToneladas(const TRequestValues& Request) { return Reporte(Request, kToneladas); }

std::string TReportModule::XmlContenedores(const TRequestValues& Request) { return Reporte(Request, kContenedores); }

std::string TReportModule::XmlCatalogo(const TRequestValues&) {
  TImpQuery& cons = Consulta();
  const TReadSnapshot snapshot(cons.Connection());
  return CatalogoXml(LeoCatalogo(cons));
}

std::string TReportModule::Reporte(const TRequestValues& Request, const TReportKind& kind) {
  TImpQuery& cons = Consulta();
  const TReadSnapshot snapshot(cons.Connection());
  FInicial = NowDateValue();
  std::string documento;
  TReportRequest pedido = LeoPedido(Request, kind.leeTeus);
  debug = pedido.debug;

  CompruebaLimites(pedido);
  Fechas.armo_periodos(pedido.desde, pedido.hasta, pedido.meses);
  if (pedido.depositos.empty()) pedido.depositos = agrego_depositos(pedido.aduanas, pedido.intraportuarios);
  if (pedido.depositos.empty())
    throw ERequestError(
        "No deposit was selected: the request names none (\"depo\") and no deposit matches its enclosures "
        "(\"aduana\") and port filter (\"IP\")");
  CompruebaLimites(pedido);
  Fechas.agrego_depositos(pedido.depositos);
  Fechas.agrego_Movimientos();
  const std::string lista = ListaDeCodigos(pedido.depositos);

  AbroSentencia(MovimientosDelRango(kind, pedido, lista), "uno.txt");
  ArchivoMovimientosDelRango(kind);
  FPrimeraCons = NowDateValue();

  Armo_DepositosXML();
  cargo_saldos_iniciales();

  SumoAnteriores(kind, pedido, lista);
  FSegundaCons = NowDateValue();

  GeneroXML(documento, kind.tipo);
  return documento;
}

void TReportModule::CompruebaLimites(const TReportRequest& pedido) const {
  const int64_t periodos = cuento_periodos(pedido.desde, pedido.hasta, pedido.meses, Limites.MaxPeriods);
  if (periodos > Limites.MaxPeriods)
    throw ERequestError("The report would cut more than " + std::to_string(Limites.MaxPeriods) +
                             " periods, the most one report may have (setting WSXML_MAX_PERIODS): shorten the range "
                             "(\"desde\", \"hasta\") or lengthen the periods (\"meses\")");
  const int64_t depositos = CuentoCodigos(pedido.depositos);
  if (depositos > 0 && periodos > Limites.MaxDepositPeriods / depositos)
    throw ERequestError("The report would hold " + std::to_string(periodos) + " periods of " +
                             std::to_string(depositos) + " deposits, more than the " +
                             std::to_string(Limites.MaxDepositPeriods) +
                             " deposit periods one report may have (setting WSXML_MAX_DEPOSIT_PERIODS): choose fewer "
                             "deposits, a shorter range or longer periods");
}

TStringList TReportModule::MovimientosDelRango(const TReportKind& kind, const TReportRequest& pedido,
                                               const std::string& lista) {
  if (UsoReagrupado(lista)) return kind.MovimientosReagrupados(pedido, lista, Consulta());
  return kind.MovimientosDelRango(pedido, lista, Consulta());
}

// Where each listed deposit joins at most one row of depositos and
// aduanas, the written form's groups are the movements of one deposit, day
// and type, joined to that one row: the regrouped form's derived table
// sums the same movements and joins each sum to that row, so no outer
// GROUP BY is needed (RegroupedMovementsTest compares the two forms' sums
// to the last bit). A deposit joined to k rows counts each movement k
// times, interleaved, in one sum of the written form; k sums added could
// differ from it in the last bit where weights are not whole numbers, so
// such lists run the written form.
// The report adds a period's days in the order the rows come, so the order
// must be the same too. SQLite answers the written form in the order of its
// GROUP BY columns (it reads the index on deposit and day, or sorts); in
// the regrouped form CROSS JOIN keeps the derived table as the outer loop
// (SQLite never reorders a CROSS JOIN), which streams its groups in that
// same order. PostgreSQL hashes a GROUP BY and answers in an order of its
// own, and there the regrouped form was no faster (docs/performance.md):
// it runs the written form.
bool TReportModule::UsoReagrupado(const std::string& lista) {
  if (debug) return false;
  const auto& connection = Consulta().Connection();
  return connection && connection->DbmsName() == "SQLite" && UnaFilaPorDeposito(lista);
}

bool TReportModule::UnaFilaPorDeposito(const std::string& lista) {
  TImpQuery& cons = Consulta();
  cons.Open({"select count(*) as repetidos from (select d.codigodep from depositos d, aduanas a",
             "where d.codigoad = a.codigo and d.codigodep in (" + lista + ")",
             "group by d.codigodep having count(*) > 1) r"});
  const bool unaFila = cons.FieldByName("repetidos").AsInteger() == 0;
  cons.SetActive(false);
  return unaFila;
}

void TReportModule::AbroSentencia(const TStringList& lines, const char* debugFile) {
  TImpQuery& cons = Consulta();
  cons.SetActive(false);
  cons.GetSql().Clear();
  for (const std::string& line : lines) cons.GetSql().Add(line);
  AntesDeAbrir(cons.GetSql(), debugFile);
  cons.SetActive(true);
}

void TReportModule::PorTandas(const std::string& select, const char* columna, std::vector<int32_t> codigos,
                              const std::function<void(TImpQuery&)>& fila) {
  std::sort(codigos.begin(), codigos.end());
  codigos.erase(std::unique(codigos.begin(), codigos.end()), codigos.end());
  for (std::size_t desde = 0; desde < codigos.size(); desde += kCodigosPorSentencia) {
    std::string lista;
    for (std::size_t i = desde; i < codigos.size() && i < desde + kCodigosPorSentencia; ++i) {
      if (!lista.empty()) lista += ",";
      lista += std::to_string(codigos[i]);
    }
    TImpQuery& cons = Consulta();
    cons.Open({select, std::string("where ") + columna + " in (" + lista + ")"});
    for (; !cons.GetEof(); cons.Next()) fila(cons);
  }
}

void TReportModule::AntesDeAbrir(const TStringList& lines, const char* debugFile) {
  if (debug) GuardoSentencia(lines, CarpetaDebug, debugFile);
}

void TReportModule::ArchivoMovimientosDelRango(const TReportKind& kind) {
  TImpQuery& cons = Consulta();
  if (cons.GetEof()) return;
  const TField& fecha_mov = cons.FieldByName("Fecha_Mov");
  const TField& deposito_mov = cons.FieldByName("deposito_mov");
  const TField& tipo_mov = cons.FieldByName("tipo_mov");
  const TField& recintocod = cons.FieldByName("recintocod");
  const TField& recintodesc = cons.FieldByName("recintodesc");
  const TField& nombredepo = cons.FieldByName("nombredepo");
  const TCampos cantidades = Campos(cons, kind.camposDelRango);
  const TPeriodo* primero = Fechas.Count() > 0 ? &Fechas.get_item(0) : nullptr;
  for (; !cons.GetEof(); cons.Next()) {
    const std::string fecha = fecha_mov.AsString();
    const int32_t deposito = deposito_mov.AsInteger();
    TPeriodo* P = Fechas.doy_periodo(fecha);
    if (P == nullptr)
      throw std::runtime_error("The movements of deposit " + std::to_string(deposito) + " on the date \"" + fecha +
                               "\" lie in no period of the report: check \"hasta\" and the stored dates");
    TDeposito& D = P->Depositos.doy_Deposito(deposito);
    // Every row names its deposit's enclosure and names again: a deposit
    // with two rows in depositos is filed under those of its period's last
    // row (docs/answers.md). Only the first period's names reach the
    // document (Armo_DepositosXML); those of the others are not read.
    D.RecintoCod = recintocod.AsInteger();
    if (P == primero) {
      D.RecintoDesc = recintodesc.AsString();
      D.Nombre = nombredepo.AsString();
    }
    D.Tiene_datos = true;
    TMovimiento& M = D.Movimientos.Doy_Tipo(tipo_mov.AsString());
    kind.FiloFila(cantidades, D, M);
  }
}

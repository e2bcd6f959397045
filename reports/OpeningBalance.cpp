#include "model/Int32.h"
#include "reports/ReportKinds.h"
#include "reports/ReportModule.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <tuple>

// The opening balance of a deposit is its stored balance plus its entries
// and minus its exits from kPrimerDia up to the day before the range, which
// statement 2 sums from the movement rows. Where the database keeps the
// summary of docs/ddl/*-summary.sql (per deposit, type and month, kept by
// triggers in the transaction of every write), the same sums are the
// summary's months before the range's month plus the rows of that month's
// first days, read in the report's own snapshot: always as fresh as the
// rows, on a standby too. They equal statement 2's only where the sums do
// not depend on how the database groups and orders the additions; the
// summary counts, per month, the movements where they would, and a deposit
// that has any of them before the range (up to the range's month included;
// a malformed date in any month) takes its rows from statement 2:
// - a weight that is no whole number, or too large for every sum of whole
//   numbers in double precision to be exact (fraccionarios); the sums of
//   a deposit's weights' magnitudes must also stay below that bound;
// - a date that is not eight digits, which the months do not order as the
//   dates compare (malformadas);
// - a type that is "ENT" or "SAL" only under the database's comparison
//   rules, not in its exact text (otros_tipos): statement 2 groups it with
//   the exact type and answers either text.
//
// Whatever road a row came by, a deposit's rows are added in one order, that
// of statement 2's groups on SQLite: by deposit, type (exact text, so "ENT"
// before "SAL") and enclosure. The engine's order (a hashed grouping, say)
// then never changes a document: the weights are added in double precision,
// where the order of additions shows in the last bit.

namespace {

// Below this, every sum of whole numbers whose magnitudes add up to less is
// exact in double precision, in any order of addition.
constexpr double kExactBelow = 4503599627370496.0;  // 2^52

bool IsDate(const std::string& text) {
  return text.size() == 8 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

using Clave = std::tuple<int32_t, std::string, int32_t>;

Clave ClaveDe(const TPriorSum& fila) { return {fila.deposito, fila.tipo, fila.recinto}; }

void Acumulo(std::map<Clave, TPriorSum>& sumas, const TPriorSum& fila) {
  const auto [it, nueva] = sumas.try_emplace(ClaveDe(fila), fila);
  if (nueva) return;
  TPriorSum& suma = it->second;
  suma.bultos += fila.bultos;
  suma.peso += fila.peso;
  suma.boxes = suma_i32(suma.boxes, fila.boxes);
  suma.teus = suma_i32(suma.teus, fila.teus);
}

}  // namespace

void TReportModule::SumoAnteriores(const TReportKind& kind, const TReportRequest& pedido, const std::string& lista) {
  std::vector<TPriorSum> filas;
  // The deposits whose rows come from statement 2; all when unset.
  std::optional<std::set<int32_t>> porSentencia;
  if (UsoResumen && !debug && IsDate(pedido.desde) && TieneResumen(kind))
    porSentencia = AnterioresDelResumen(kind, pedido, lista, filas);
  if (!porSentencia || !porSentencia->empty()) {
    // For all the deposits of the request, however few need it: the text a
    // case-folding group answers for its type, and the order in which the
    // database adds a group's weights, may follow the statement's plan,
    // which another deposit list may change.
    AbroSentencia(kind.MovimientosAnteriores(pedido, lista, kPrimerDia, Consulta()), "dos.txt");
    std::vector<TPriorSum> leidas;
    LeoAnteriores(kind, leidas);
    for (const TPriorSum& fila : leidas)
      if (!porSentencia || porSentencia->contains(fila.deposito)) filas.push_back(fila);
  }
  std::stable_sort(filas.begin(), filas.end(),
                   [](const TPriorSum& a, const TPriorSum& b) { return ClaveDe(a) < ClaveDe(b); });
  for (const TPriorSum& fila : filas) {
    TDepositoXml& DX = RecintosXml.get_Recinto(fila.recinto).Depositos.get_Deposito(fila.deposito);
    if (fila.tipo == "ENT") kind.SumoAlSaldo(fila, DX, +1);
    if (fila.tipo == "SAL") kind.SumoAlSaldo(fila, DX, -1);
  }
}

void TReportModule::LeoAnteriores(const TReportKind& kind, std::vector<TPriorSum>& filas) {
  TImpQuery& cons = Consulta();
  if (cons.GetEof()) return;
  const TField& deposito_mov = cons.FieldByName("deposito_mov");
  const TField& tipo_mov = cons.FieldByName("tipo_mov");
  const TField& recinto = cons.FieldByName(kind.columnaRecinto);
  TCampos cantidades;
  for (const char* nombre : kind.camposAnteriores) cantidades.push_back(&cons.FieldByName(nombre));
  for (; !cons.GetEof(); cons.Next()) {
    TPriorSum fila;
    fila.deposito = deposito_mov.AsInteger();
    fila.tipo = tipo_mov.AsString();
    fila.recinto = recinto.AsInteger();
    kind.LeoAnterior(cantidades, fila);
    filas.push_back(fila);
  }
}

// The summary's table is looked up in the engine's catalogue, which every
// login may read; an engine without a known catalogue runs statement 2.
bool TReportModule::TieneResumen(const TReportKind& kind) {
  TImpQuery& cons = Consulta();
  const auto& connection = cons.Connection();
  if (!connection) return false;
  const std::string engine = connection->DbmsName();
  const std::string tabla = cons.StrQuoted(kind.tablaResumen, true, true);
  std::string sentencia;
  if (engine == "SQLite")
    sentencia = "select count(*) as hay from sqlite_master where type = 'table' and lower(name) = " + tabla;
  else if (engine == "PostgreSQL")
    sentencia = "select count(*) as hay from pg_catalog.pg_class where oid = to_regclass(" + tabla + ")";
  else if (engine == "Microsoft SQL Server")
    sentencia = "select count(*) as hay from sys.tables where object_id = object_id(" + tabla + ")";
  else
    return false;
  cons.Open({sentencia});
  const bool hay = cons.FieldByName("hay").AsInteger() > 0;
  cons.SetActive(false);
  return hay;
}

std::set<int32_t> TReportModule::AnterioresDelResumen(const TReportKind& kind, const TReportRequest& pedido,
                                                      const std::string& lista, std::vector<TPriorSum>& filas) {
  TImpQuery& cons = Consulta();
  const std::string mes = pedido.desde.substr(0, 6);
  std::map<Clave, TPriorSum> sumas;
  std::set<int32_t> inexactos;
  std::map<int32_t, double> magnitudes;

  cons.Open(kind.ResumenAnteriores(lista, mes, cons));
  {
    const TField& deposito_mov = cons.FieldByName("deposito_mov");
    const TField& tipo_mov = cons.FieldByName("tipo_mov");
    const TField& recinto = cons.FieldByName(kind.columnaRecinto);
    const TField& bultos = cons.FieldByName("bultos");
    const TField& peso = cons.FieldByName("peso");
    const TField& boxes = cons.FieldByName("boxes");
    const TField& teus = cons.FieldByName("teus");
    const TField& cuantas = cons.FieldByName("filas");
    const TField& magnitud = cons.FieldByName("magnitud");
    const TField& inexactas = cons.FieldByName("inexactas");
    for (; !cons.GetEof(); cons.Next()) {
      TPriorSum fila;
      fila.deposito = deposito_mov.AsInteger();
      if (inexactas.AsFloat() != 0) inexactos.insert(fila.deposito);
      magnitudes[fila.deposito] += magnitud.AsFloat();
      // A group of months' rows only: statement 2 has no row for a type
      // without movements before the range.
      if (cuantas.AsFloat() == 0) continue;
      fila.tipo = tipo_mov.AsString();
      fila.recinto = recinto.AsInteger();
      fila.bultos = bultos.AsFloat();
      fila.peso = peso.AsFloat();
      // Narrowed as the report's 32-bit sums wrap.
      fila.boxes = static_cast<int32_t>(boxes.AsLargeInt());
      fila.teus = static_cast<int32_t>(teus.AsLargeInt());
      Acumulo(sumas, fila);
    }
  }
  cons.SetActive(false);
  for (const auto& [deposito, magnitud] : magnitudes)
    if (!(magnitud < kExactBelow)) inexactos.insert(deposito);

  // The first days of the range's month, from the rows themselves.
  const std::string primerDia = std::max<std::string>(kPrimerDia, mes + "01");
  if (primerDia < pedido.desde) {
    std::vector<TPriorSum> dias;
    cons.Open(kind.MovimientosAnteriores(pedido, lista, primerDia, cons));
    LeoAnteriores(kind, dias);
    cons.SetActive(false);
    for (const TPriorSum& dia : dias) Acumulo(sumas, dia);
  }

  std::set<int32_t> delResumen;
  for (const auto& [clave, suma] : sumas)
    if (!inexactos.contains(suma.deposito)) {
      filas.push_back(suma);
      delResumen.insert(suma.deposito);
    }
  SaldosDelResumen = static_cast<int>(delResumen.size());
  return inexactos;
}

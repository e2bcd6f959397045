#pragma once

#include "db/ImpQuery.h"
#include "model/Periodos.h"
#include "model/RecintosXml.h"
#include "model/StringList.h"
#include "reports/ReportRequest.h"

#include <cstdint>
#include <string>
#include <vector>

// One row of a report's opening balance: a deposit's entries ("ENT") or
// exits ("SAL") before the range, with the enclosure they are filed under.
struct TPriorSum {
  int32_t deposito = 0;
  std::string tipo;
  int32_t recinto = 0;
  double bultos = 0;
  double peso = 0;
  int32_t boxes = 0;
  int32_t teus = 0;
};

// The fields of an open result that a report reads on every row, looked up
// by name once, in the order of the names given: valid until the statement
// is closed.
using TCampos = std::vector<const TField*>;

// What makes the tonnage report and the container report differ; both run
// the same road (TReportModule::Reporte) with one of these.
struct TReportKind {
  const char* tipo;  // "T" or "C": the quantities the document shows
  bool leeTeus;      // reads the request parameter "teus"

  // Statement 1: the movements of the range, per deposit, day and type.
  // `lista` is the deposit list rebuilt from integers; text values are
  // quoted by `cons`.
  TStringList (*MovimientosDelRango)(const TReportRequest& pedido, const std::string& lista, const TImpQuery& cons);
  // Statement 1 regrouped: the movements summed per deposit, day and type
  // in a derived table, and the names joined to each sum, the derived
  // table as the outer loop. The same columns in the same order; the same
  // rows, in the same order, on SQLite and where every deposit of `lista`
  // joins at most one row of depositos and aduanas (see
  // TReportModule::UsoReagrupado).
  TStringList (*MovimientosReagrupados)(const TReportRequest& pedido, const std::string& lista,
                                        const TImpQuery& cons);
  // Statement 2: the movements from `primerDia` (kPrimerDia as written)
  // up to the day before the range, per deposit, type and enclosure (and
  // day, in the container report).
  TStringList (*MovimientosAnteriores)(const TReportRequest& pedido, const std::string& lista,
                                       const std::string& primerDia, const TImpQuery& cons);
  // The statement-1 columns that FiloFila reads, in the order it reads them.
  std::vector<const char*> camposDelRango;
  // Files what a statement-1 row brings besides its names: the quantities
  // into its movement, and what else it says of its deposit.
  void (*FiloFila)(const TCampos& fila, TDeposito& D, TMovimiento& M);
  // The statement-2 column that holds the enclosure.
  const char* columnaRecinto;
  // The statement-2 columns that LeoAnterior reads, in the order it reads them.
  std::vector<const char*> camposAnteriores;
  // The quantities of a statement-2 row.
  void (*LeoAnterior)(const TCampos& fila, TPriorSum& suma);
  // Adds (signo +1, an entry) or subtracts (signo -1, an exit) a statement-2
  // row's quantities to a deposit's opening balance.
  void (*SumoAlSaldo)(const TPriorSum& suma, TDepositoXml& DX, int signo);
  // The monthly summary of the movements statement 2 counts, which the
  // database keeps by triggers (docs/ddl/*-summary.sql).
  const char* tablaResumen;
  // The summary's rows of the deposits `lista`, per deposit, type (exact
  // text) and enclosure, with statement 2's enclosure column: the
  // quantities of the months from kPrimerDia's on and before `mes` (yyyyMM):
  // bultos, peso, boxes and teus (0 where the report does not count one)
  // and filas (how many movements they sum); magnitud, the sum of the
  // weights' absolute values up to `mes` included; and inexactas, how many
  // movements the summary cannot sum as statement 2 does (see
  // OpeningBalance.cpp).
  TStringList (*ResumenAnteriores)(const std::string& lista, const std::string& mes, const TImpQuery& cons);
};

extern const TReportKind kToneladas;
extern const TReportKind kContenedores;

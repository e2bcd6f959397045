#pragma once

#include "db/ImpQuery.h"
#include "model/Periodos.h"
#include "model/RecintosXml.h"
#include "model/StringList.h"
#include "reports/PriorMovements.h"
#include "reports/ReportRequest.h"

#include <vector>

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
  // Statement 2: the movements from the first day up to the day before the
  // range, per deposit, type and enclosure.
  TStringList (*MovimientosAnteriores)(const TReportRequest& pedido, const std::string& lista,
                                       const TImpQuery& cons);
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
  // The movements statement 2 counts, from the first day on, summed per
  // deposit, day and type, for TPriorMovements: the columns deposito_mov,
  // fecha_mov, tipo_mov, bultos, peso, magnitud (the sum of the weights'
  // absolute values), fraccionarios (how many weights are not whole
  // numbers), boxes and teus; a quantity the report does not count is 0.
  TStringList (*HistoriaPorDia)(const TImpQuery& cons);
  // Statement 2 counts only deposits of this report that are shown (the
  // tonnage report's condition on the deposit table).
  bool anterioresDeToneladas;
};

extern const TReportKind kToneladas;
extern const TReportKind kContenedores;

#pragma once

#include "db/ImpQuery.h"

#include <cstdint>
#include <string>
#include <vector>

// What a client needs to know before it asks for a report: the enclosures
// (recintos) with their deposits, and the days the movements of each report
// span. Read-only, and small: one row per enclosure and per deposit.

// A deposit as stored in "depositos"; each flag is true when the stored
// value is 1, as the reports read them.
struct TDepositoCatalogo {
  int32_t codigo = 0;
  std::string nombre;
  bool portuario = false;     // kept by "IP=S"
  bool toneladas = false;     // shown by the tonnage report
  bool contenedores = false;  // shown by the container report
  bool mostrar = false;       // shown at all: without it neither report shows it
};

struct TRecintoCatalogo {
  int32_t codigo = 0;
  std::string nombre;
  // Ascending by code.
  std::vector<TDepositoCatalogo> depositos;
};

// The first and last day ("yyyyMMdd", as stored) of the movements of one
// report's table from the first day any report covers (kPrimerDia) on;
// both empty when it holds none.
struct TFechasDeMovimientos {
  std::string primero;
  std::string ultimo;
};

struct TCatalogo {
  // Ascending by code; every enclosure of "aduanas", also one without
  // deposits.
  std::vector<TRecintoCatalogo> recintos;
  TFechasDeMovimientos toneladas;     // toneladasidx
  TFechasDeMovimientos contenedores;  // Fila_Movimiento
};

// Reads the catalogue with `cons`, four statements one after the other
// (the enclosures, the deposits, and the first and last day of each
// movement table); leaves `cons` closed. Deposits with a code below 1, and
// those whose enclosure is not in "aduanas" (no report can show them: the
// reports join every movement to its enclosure), are left out. Raises
// EDBError when a statement fails.
TCatalogo LeoCatalogo(TImpQuery& cons);

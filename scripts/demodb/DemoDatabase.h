#pragma once

#include <cstdint>
#include <string>

#include "DemoSize.h"

struct DemoDatabaseSummary {
  int aduanas = 0;
  int depositos = 0;
  long long movimientos = 0;   // rows of Fila_Movimiento, and of toneladasidx
  long long contenedores = 0;  // rows of Fila_Contenedor
};

// Writes the report database of the given size and seed to `path`,
// replacing the file. The database is built beside it and renamed at the
// end, so that `path` never holds half a database.
DemoDatabaseSummary WriteDemoDatabase(const std::string& path, const SizeProfile& size, std::uint32_t seed);

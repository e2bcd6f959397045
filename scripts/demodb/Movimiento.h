#pragma once

#include <string>
#include <vector>

// One movement into or out of a deposit, as the generator writes it: a row
// of Fila_Movimiento with a row of Fila_Contenedor per container, and a row
// of toneladasidx with its packages and weight.
struct Movimiento {
  int deposito = 0;
  std::string fecha;      // "yyyyMMdd"
  std::string tipo;       // "ENT" or "SAL"
  std::string operacion;  // kind of entry: "I", "T", "F", "A" or "0"
  std::vector<int> teus;  // TEU value (1 or 2) of each container; empty for loose or bulk cargo
  double bultos = 0;
  double pesoKg = 0;
};

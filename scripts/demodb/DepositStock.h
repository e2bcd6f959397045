#pragma once

#include "Movimiento.h"

// What a deposit holds, counted the way the reports count: containers enter
// the container report's balance only with the kind "I", weight enters the
// tonnage report's balance unless the kind is "F", "A" or "0", and every
// exit leaves both. The generator keeps exits within this stock, so that
// the balances the reports show never fall below zero.
struct DepositStock {
  double pesoKg = 0;
  int cajas20 = 0;  // containers of 1 TEU
  int cajas40 = 0;  // containers of 2 TEU

  int Contenedores() const { return cajas20 + cajas40; }
  int Teus() const { return cajas20 + 2 * cajas40; }

  // Takes the movement into the stock. An exit must not take more than the
  // stock holds.
  void Apply(const Movimiento& movimiento);
};

// True when an entry of that kind counts in the container report, and in the
// tonnage report.
bool CountsForContainers(const std::string& operacion);
bool CountsForTonnage(const std::string& operacion);

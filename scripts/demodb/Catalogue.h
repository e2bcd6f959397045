#pragma once

#include <string>
#include <vector>

#include "DemoSize.h"

// The customs enclosures and deposits of the demo database. The list is
// fixed, so that tests can name codes, flags and names; the seed decides the
// opening balances and the movements. Names are UTF-8.

struct Aduana {
  int codigo = 0;
  std::string descripcion;
};

// What a deposit handles decides the shape of its movements.
enum class Carga {
  Contenedores,  // containers only
  General,       // containers and loose cargo
  Granel,        // bulk cargo, no containers
};

struct Deposito {
  int codigodep = 0;
  int codigoad = 0;  // its enclosure
  std::string descripcion;
  Carga carga = Carga::General;
  // The flags of the depositos table: in the container report, in the
  // tonnage report, shown at all, a port deposit.
  bool contenedores = false;
  bool toneladas = false;
  bool mostrar = false;
  bool portuario = false;
  // False for a deposit without a row in SaldosInicialesCalc: it starts the
  // year 2018 empty.
  bool saldoGuardado = true;
  // Movements on an ordinary working day at activity 1.
  double movimientosPorDia = 0;
};

struct Catalogue {
  std::vector<Aduana> aduanas;
  std::vector<Deposito> depositos;
};

// The first enclosures and deposits that the profile asks for.
Catalogue CatalogueFor(const SizeProfile& size);

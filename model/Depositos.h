#pragma once

#include <cstdint>
#include <string>

#include "model/Coleccion.h"
#include "model/IndiceClave.h"
#include "model/Movimientos.h"

// One deposit (a storage yard) within one period. `Codigo` is fixed when the
// entry is made.
struct TDeposito {
  TDeposito() = default;
  explicit TDeposito(int32_t codigo) : Codigo(codigo) {}

  const int32_t Codigo = 0;
  std::string Nombre;
  int32_t RecintoCod = 0;       // its customs enclosure (recinto); 0 while unknown
  std::string RecintoDesc;      // the enclosure's name
  int32_t CoefContenedores = 0; // factor for its Boxes and Teus in the answer
  bool Tiene_datos = false;     // a movement row was filed for it in this period
  TMovimientos Movimientos;
};

// The deposits of one period, in insertion order.
class TDepositos : public TColeccion<TDeposito, TIndiceClave<TDeposito, &TDeposito::Codigo>> {
public:
  using TColeccion::add;
  // Appends a deposit with code `Codigo`, even when the code is already present.
  TDeposito& add(int32_t Codigo) { return anexar(Codigo); }

  // The first deposit with code `deposito`, appended when there is none.
  TDeposito& doy_Deposito(int32_t deposito);
};

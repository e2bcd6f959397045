#pragma once

#include <cstdint>
#include <string>

#include "model/Coleccion.h"
#include "model/IndiceClave.h"

// One movement type of one deposit in one period. `Tipo` is "ENT" (entries),
// "SAL" (exits), "TOT" (the balance at the end of the period) or whatever
// type a movement row brings; it is fixed when the movement is made.
struct TMovimiento {
  TMovimiento() = default;
  explicit TMovimiento(std::string tipo) : Tipo(std::move(tipo)) {}

  const std::string Tipo;
  double Bultos = 0;   // packages
  double Peso = 0;     // gross weight
  int32_t Boxes = 0;   // containers
  int32_t Teus = 0;    // twenty-foot equivalent units
};

// The movements of one deposit in one period, in insertion order. Types
// compare as exact text: "ent" is not "ENT".
class TMovimientos
    : public TColeccion<TMovimiento, TIndiceClave<TMovimiento, &TMovimiento::Tipo>> {
public:
  using TColeccion::add;
  // Appends a movement of type `Tipo`, even when the type is already present.
  TMovimiento& add(std::string Tipo) { return anexar(std::move(Tipo)); }

  // The first movement of type `Tipo`, appended when there is none.
  TMovimiento& Doy_Tipo(const std::string& Tipo);

  // Sums over the movements of type `tipo`; 0 when there is none. The
  // integer sums wrap as 32-bit two's complement.
  double suma_peso(const std::string& tipo) const;
  int32_t suma_boxes(const std::string& tipo) const;
  int32_t suma_teus(const std::string& tipo) const;
};

#pragma once

#include <cstdint>
#include <string>

#include "model/Coleccion.h"
#include "model/DepositosXml.h"
#include "model/IndiceClave.h"
#include "model/Periodos.h"

// One customs enclosure (recinto) of the answer. `codigo` is fixed when the
// node is made.
struct TRecintoXml {
  TRecintoXml() = default;
  explicit TRecintoXml(int32_t codigo_) : codigo(codigo_) {}

  const int32_t codigo = 0;
  std::string nombre;
  // Declared; nothing sets or reads them.
  double Entradas = 0;
  double Salidas = 0;
  double Saldo = 0;
  TDepositosXml Depositos;
  // One period per report period with the sums of its deposits' entries and exits.
  TPeriodos Totales;
};

// The enclosures of the answer, in insertion order: the order the document shows.
class TRecintosXml
    : public TColeccion<TRecintoXml, TIndiceClave<TRecintoXml, &TRecintoXml::codigo>> {
public:
  using TColeccion::add;
  // Appends an enclosure with code `codigo`, even when the code is already present.
  TRecintoXml& add(int32_t codigo) { return anexar(codigo); }

  // The first enclosure with code `cod`, appended at the end when there is none.
  TRecintoXml& get_Recinto(int32_t cod);

  // Ascending order of code; enclosures with equal codes keep their order.
  void Ordenar();
};

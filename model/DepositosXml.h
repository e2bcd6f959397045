#pragma once

#include <cstdint>
#include <string>

#include "model/Coleccion.h"
#include "model/IndiceClave.h"
#include "model/Periodos.h"

// One deposit of the answer with its opening balance (the quantities held
// at the start of the report range) and its own periods. `codigo` is fixed
// when the node is made.
struct TDepositoXml {
  TDepositoXml() = default;
  explicit TDepositoXml(int32_t codigo_) : codigo(codigo_) {}

  const int32_t codigo = 0;
  std::string nombre;            // "(code) name"
  int32_t Recinto = 0;           // code of its customs enclosure
  std::string RecintoDesc;
  double Bultos = 0;
  double Peso = 0;
  int32_t Boxes = 0;
  int32_t Teus = 0;
  int32_t CoefContenedores = 0;  // factor for Boxes and Teus
  // One period per report period; in each, Depositos holds this deposit's
  // one entry with its movements.
  TPeriodos Periodos;
  bool tiene_datos = false;      // a movement row of the range was filed for it
};

// The deposits of one enclosure of the answer, in insertion order.
class TDepositosXml
    : public TColeccion<TDepositoXml, TIndiceClave<TDepositoXml, &TDepositoXml::codigo>> {
public:
  using TColeccion::add;
  // Appends a deposit with code `codigo`, even when the code is already present.
  TDepositoXml& add(int32_t codigo) { return anexar(codigo); }

  // The first deposit with code `cod`, appended at the end when there is none.
  TDepositoXml& get_Deposito(int32_t cod);

  // Ascending order of code; deposits with equal codes keep their order.
  void Ordenar();

  // Removes the deposits whose tiene_datos is false; the rest keep their order.
  void Eliminar_sin_datos();
};

#include "model/DepositosXml.h"

TDepositoXml& TDepositosXml::get_Deposito(int32_t cod) {
  const int i = indice_.buscar(items_, cod);
  return i >= 0 ? *items_[static_cast<std::size_t>(i)] : add(cod);
}

// The order an exchange sort that swaps only greater-before-smaller neighbours
// leaves, which is the stable order by code.
void TDepositosXml::Ordenar() {
  ordenar_estable([](const TDepositoXml& a, const TDepositoXml& b) { return a.codigo < b.codigo; });
}

void TDepositosXml::Eliminar_sin_datos() {
  eliminar_si([](const TDepositoXml& d) { return !d.tiene_datos; });
}

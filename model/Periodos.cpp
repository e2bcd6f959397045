#include "model/Periodos.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "model/DateValue.h"
#include "model/funciones.h"

namespace {

// Field 1 of `resto` as saco_campo(resto, 1, ',', '\0', false) gives it, read
// without walking past the field.
std::string primer_campo(std::string_view resto) {
  std::string campo;
  bool entre_comillas = false;
  for (char c : resto) {
    if (c == '"') {
      entre_comillas = !entre_comillas;
      continue;
    }
    if (c == '|' || (c == ',' && !entre_comillas)) break;
    campo += c;
  }
  return campo;
}

}  // namespace

void TPeriodos::armo_periodos(const std::string& desde, const std::string& hasta, int32_t meses) {
  if (meses < 1)
    throw std::invalid_argument("The period length in months (\"meses\") must be at least 1; it was " +
                                std::to_string(meses) + ".");
  double d = strYYYYMMDDtodate(desde);
  const double e = strYYYYMMDDtodate(hasta);
  while (d <= e) {
    const double siguiente = IncMonthValue(d, meses);
    add(DateValueToYYYYMMDD(d), DateValueToYYYYMMDD(siguiente - 1));
    d = siguiente;
  }
}

TPeriodo* TPeriodos::doy_periodo(const std::string& fecha) {
  const int i = indice_.buscar(items_, fecha);
  return i >= 0 ? items_[static_cast<std::size_t>(i)].get() : nullptr;
}

void TPeriodos::agrego_depositos(const std::string& depositos) {
  std::string_view resto = depositos;
  while (!resto.empty()) {
    const std::string campo = primer_campo(resto);
    const int32_t codigo = leo_entero(campo);
    for (auto& periodo : items_) periodo->Depositos.doy_Deposito(codigo);
    // The rest loses the field as read, without its quotes, and one character
    // more: a quoted field leaves its tail in the rest to be read again.
    resto.remove_prefix(std::min(campo.size() + 1, resto.size()));
  }
}

void TPeriodos::agrego_Movimientos() {
  for (auto& periodo : items_) {
    TDepositos& depositos = periodo->Depositos;
    for (int i = 0; i < depositos.Count(); ++i) {
      depositos.get_item(i).Movimientos.Doy_Tipo("ENT");
      depositos.get_item(i).Movimientos.Doy_Tipo("SAL");
    }
  }
}

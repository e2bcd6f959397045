#include "reports/CatalogueXml.h"

#include "reports/XmlText.h"

#include <string_view>

namespace {

void Add(std::string& l, std::string_view line) {
  l += line;
  l += "\r\n";
}

void Leaf(std::string& l, std::string_view tag, std::string_view text) {
  l += '<';
  l += tag;
  l += '>';
  l += text;
  l += "</";
  l += tag;
  l += ">\r\n";
}

void Flag(std::string& l, std::string_view tag, bool on) { Leaf(l, tag, on ? "1" : "0"); }

void EscriboFechas(std::string& l, std::string_view reporte, const TFechasDeMovimientos& fechas) {
  Add(l, "<Movimientos>");
  Leaf(l, "Reporte", reporte);
  Leaf(l, "Primero", XmlEscape(fechas.primero));
  Leaf(l, "Ultimo", XmlEscape(fechas.ultimo));
  Add(l, "</Movimientos>");
}

}  // namespace

std::string CatalogoXml(const TCatalogo& catalogo) {
  std::string l;
  Add(l, "<catalogo>");
  EscriboFechas(l, "T", catalogo.toneladas);
  EscriboFechas(l, "C", catalogo.contenedores);
  for (const TRecintoCatalogo& recinto : catalogo.recintos) {
    Add(l, "<Recinto>");
    Leaf(l, "Codigo", IntegerText(recinto.codigo));
    Leaf(l, "Nombre", XmlEscape(recinto.nombre));
    for (const TDepositoCatalogo& deposito : recinto.depositos) {
      Add(l, "<Deposito>");
      Leaf(l, "Codigo", IntegerText(deposito.codigo));
      Leaf(l, "Nombre", XmlEscape(deposito.nombre));
      Flag(l, "Portuario", deposito.portuario);
      Flag(l, "Toneladas", deposito.toneladas);
      Flag(l, "Contenedores", deposito.contenedores);
      Flag(l, "Mostrar", deposito.mostrar);
      Add(l, "</Deposito>");
    }
    Add(l, "</Recinto>");
  }
  Add(l, "</catalogo>");
  return l;
}

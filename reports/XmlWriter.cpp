#include "reports/ReportModule.h"
#include "reports/XmlText.h"

#include <string>
#include <string_view>

namespace {

// Appends `line` and CR LF.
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

void EscriboMovimiento(std::string& l, const TMovimiento& M, const std::string& tipo) {
  Add(l, "<Movimiento>");
  Leaf(l, "Tipo", XmlEscape(M.Tipo));
  if (tipo == "T") Leaf(l, "Bruto", WholeNumberText(M.Peso));
  if (tipo == "C") {
    Leaf(l, "Boxes", IntegerText(M.Boxes));
    Leaf(l, "Teus", IntegerText(M.Teus));
  }
  Add(l, "</Movimiento>");
}

void EscriboDeposito(std::string& l, const TDepositoXml& DX, const std::string& tipo) {
  Add(l, "<Deposito>");
  Leaf(l, "Codigo", IntegerText(DX.codigo));
  Leaf(l, "Nombre", XmlEscape(DX.nombre));
  Leaf(l, "Bruto", WholeNumberText(DX.Peso));
  Leaf(l, "Boxes", IntegerText(DX.Boxes));
  Leaf(l, "Teus", IntegerText(DX.Teus));
  for (int p = 0; p < DX.Periodos.Count(); ++p) {
    const TPeriodo& P = DX.Periodos.get_item(p);
    Add(l, "<Periodo>");
    Leaf(l, "Desde", XmlEscape(P.desde));
    Leaf(l, "Hasta", XmlEscape(P.hasta));
    for (int d = 0; d < P.Depositos.Count(); ++d) {
      const TDeposito& D = P.Depositos.get_item(d);
      if (D.Codigo != DX.codigo) continue;
      for (int m = 0; m < D.Movimientos.Count(); ++m) EscriboMovimiento(l, D.Movimientos.get_item(m), tipo);
    }
    Add(l, "</Periodo>");
  }
  Add(l, "</Deposito>");
}

void EscriboTotales(std::string& l, const TPeriodos& Totales, const std::string& tipo) {
  Add(l, "<Totales>");
  for (int p = 0; p < Totales.Count(); ++p) {
    const TPeriodo& T = Totales.get_item(p);
    Add(l, "<Periodo>");
    Leaf(l, "Desde", XmlEscape(T.desde));
    Leaf(l, "Hasta", XmlEscape(T.hasta));
    if (tipo == "T") {
      Leaf(l, "Ent", WholeNumberText(T.Ent));
      Leaf(l, "Sal", WholeNumberText(T.Sal));
    }
    if (tipo == "C") {
      Leaf(l, "EntBoxes", IntegerText(T.EntBoxes));
      Leaf(l, "SalBoxes", IntegerText(T.SalBoxes));
      Leaf(l, "EntTeus", IntegerText(T.EntTeus));
      Leaf(l, "SalTeus", IntegerText(T.SalTeus));
    }
    Add(l, "</Periodo>");
  }
  Add(l, "</Totales>");
}

}  // namespace

void TReportModule::GeneroXML(std::string& l, const std::string& tipo) {
  Paso_Datos_a_DepositoXML();
  Calculo_Totales();

  Add(l, "<xml>");
  std::string json;
  Add(json, "{");
  for (int r = 0; r < RecintosXml.Count(); ++r) {
    const TRecintoXml& RX = RecintosXml.get_item(r);
    Add(json, "        \"" + RX.nombre + "\": {");
    Add(l, "<Recinto>");
    Leaf(l, "Codigo", IntegerText(RX.codigo));
    Leaf(l, "Nombre", XmlEscape(RX.nombre));
    for (int d = 0; d < RX.Depositos.Count(); ++d) EscriboDeposito(l, RX.Depositos.get_item(d), tipo);
    EscriboTotales(l, RX.Totales, tipo);
    Add(l, "</Recinto>");
    Add(json, "        }");
  }
  Add(json, "}");
  Add(l, "<json>" + XmlEscape(json) + "</json>");
  Leaf(l, "Query1", ElapsedText(FInicial, FPrimeraCons));
  Leaf(l, "Query2", ElapsedText(FPrimeraCons, FSegundaCons));
  Add(l, "</xml>");
}

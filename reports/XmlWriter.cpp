#include "reports/ReportModule.h"
#include "reports/XmlText.h"

namespace {

void Leaf(TStringList& l, const char* tag, const std::string& text) {
  l.Add(std::string("<") + tag + ">" + text + "</" + tag + ">");
}

void EscriboMovimiento(TStringList& l, const TMovimiento& M, const std::string& tipo) {
  l.Add("<Movimiento>");
  Leaf(l, "Tipo", XmlEscape(M.Tipo));
  if (tipo == "T") Leaf(l, "Bruto", WholeNumberText(M.Peso));
  if (tipo == "C") {
    Leaf(l, "Boxes", IntegerText(M.Boxes));
    Leaf(l, "Teus", IntegerText(M.Teus));
  }
  l.Add("</Movimiento>");
}

void EscriboDeposito(TStringList& l, const TDepositoXml& DX, const std::string& tipo) {
  l.Add("<Deposito>");
  Leaf(l, "Codigo", IntegerText(DX.codigo));
  Leaf(l, "Nombre", XmlEscape(DX.nombre));
  Leaf(l, "Bruto", WholeNumberText(DX.Peso));
  Leaf(l, "Boxes", IntegerText(DX.Boxes));
  Leaf(l, "Teus", IntegerText(DX.Teus));
  for (int p = 0; p < DX.Periodos.Count(); ++p) {
    const TPeriodo& P = DX.Periodos.get_item(p);
    l.Add("<Periodo>");
    Leaf(l, "Desde", XmlEscape(P.desde));
    Leaf(l, "Hasta", XmlEscape(P.hasta));
    for (int d = 0; d < P.Depositos.Count(); ++d) {
      const TDeposito& D = P.Depositos.get_item(d);
      if (D.Codigo != DX.codigo) continue;
      for (int m = 0; m < D.Movimientos.Count(); ++m) EscriboMovimiento(l, D.Movimientos.get_item(m), tipo);
    }
    l.Add("</Periodo>");
  }
  l.Add("</Deposito>");
}

void EscriboTotales(TStringList& l, const TPeriodos& Totales, const std::string& tipo) {
  l.Add("<Totales>");
  for (int p = 0; p < Totales.Count(); ++p) {
    const TPeriodo& T = Totales.get_item(p);
    l.Add("<Periodo>");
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
    l.Add("</Periodo>");
  }
  l.Add("</Totales>");
}

}  // namespace

void TReportModule::GeneroXML(TStringList& l, const std::string& tipo) {
  Paso_Datos_a_DepositoXML();
  Calculo_Totales();

  l.Add("<xml>");
  TStringList json;
  json.Add("{");
  for (int r = 0; r < RecintosXml.Count(); ++r) {
    const TRecintoXml& RX = RecintosXml.get_item(r);
    json.Add("        \"" + RX.nombre + "\": {");
    l.Add("<Recinto>");
    Leaf(l, "Codigo", IntegerText(RX.codigo));
    Leaf(l, "Nombre", XmlEscape(RX.nombre));
    for (int d = 0; d < RX.Depositos.Count(); ++d) EscriboDeposito(l, RX.Depositos.get_item(d), tipo);
    EscriboTotales(l, RX.Totales, tipo);
    l.Add("</Recinto>");
    json.Add("        }");
  }
  json.Add("}");
  l.Add("<json>" + XmlEscape(json.Text()) + "</json>");
  Leaf(l, "Query1", ElapsedText(FInicial, FPrimeraCons));
  Leaf(l, "Query2", ElapsedText(FPrimeraCons, FSegundaCons));
  l.Add("</xml>");
}

#include "ReportFixture.h"
#include "reports/ReportModule.h"
#include "support/TestEngines.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// More deposits than the lookups by deposit take in one statement: deposits
// 1 to kDepositos, deposit c of enclosure 1 + c % 3 and named "Dc". Its
// stored opening balance is c tonnes-as-stored, c containers and 2c TEUs,
// except for every fourth deposit, which has none. Odd deposits move in
// January, even ones only in February, so that the first period knows the
// enclosures of the odd ones only.
constexpr int kDepositos = 1100;
static_assert(kDepositos > 2 * TReportModule::kCodigosPorSentencia);

bool TieneSaldo(int c) { return c % 4 != 0; }
int Recinto(int c) { return 1 + c % 3; }
std::string Fecha(int c) { return c % 2 == 1 ? "'20180110'" : "'20180210'"; }

std::vector<std::string> ManyDeposits() {
  std::vector<std::string> statements = ReportTables();
  statements.push_back("insert into aduanas values (1, 'Uno'), (2, 'Dos'), (3, 'Tres')");
  std::string depositos = "insert into depositos values ";
  std::string saldos = "insert into SaldosInicialesCalc values ";
  std::string toneladas = "insert into toneladasidx values ";
  std::string movimientos = "insert into Fila_Movimiento values ";
  std::string contenedores = "insert into Fila_Contenedor values ";
  for (int c = 1; c <= kDepositos; ++c) {
    const std::string code = std::to_string(c);
    // Deposit 1 has a balance: it opens every list.
    const std::string comma = c == 1 ? "" : ", ";
    depositos += comma + "(" + code + ", " + std::to_string(Recinto(c)) + ", 'D" + code + "', 1, 1, 1, 1)";
    if (TieneSaldo(c)) saldos += comma + "(" + code + ", " + code + ", " + code + ", " + std::to_string(2 * c) + ")";
    toneladas += comma + "(" + code + ", " + Fecha(c) + ", 'ENT', 'I', 1, 1000)";
    movimientos += comma + "(" + code + ", " + code + ", " + Fecha(c) + ", 'ENT', 'I')";
    contenedores += comma + "(" + code + ", 1)";
  }
  for (const std::string* insert : {&depositos, &saldos, &toneladas, &movimientos, &contenedores})
    statements.push_back(*insert);
  return statements;
}

// Deposit codes of the document by the enclosure they are shown in.
std::map<int, std::vector<int>> DepositosPorRecinto(const std::string& doc) {
  std::map<int, std::vector<int>> shown;
  int recinto = 0;
  for (std::size_t at = doc.find('<'); at != std::string::npos; at = doc.find('<', at + 1)) {
    if (doc.compare(at, 19, "<Recinto>\r\n<Codigo>") == 0) recinto = std::stoi(doc.substr(at + 19));
    if (doc.compare(at, 20, "<Deposito>\r\n<Codigo>") == 0) shown[recinto].push_back(std::stoi(doc.substr(at + 20)));
  }
  return shown;
}

// The <Deposito> element of the deposit `code`, or empty text.
std::string Deposito(const std::string& doc, int code) {
  const std::size_t start = doc.find("<Deposito>\r\n<Codigo>" + std::to_string(code) + "</Codigo>");
  if (start == std::string::npos) return {};
  return doc.substr(start, doc.find("</Deposito>", start) - start);
}

class ManyDepositsTest : public testing::TestWithParam<TestEngine> {};

INSTANTIATE_TEST_SUITE_P(Engines, ManyDepositsTest, testing::ValuesIn(TestEngines()), TestEngineName);

TEST_P(ManyDepositsTest, EveryDepositGetsItsEnclosureAndOpeningBalanceAndUnknownCodesAreLeftOut) {
  const sandbox::DatabaseLogin login = GetParam().NewDatabase();
  Load(login, ManyDeposits());
  // The known codes with as many unknown ones between and after them.
  std::string depo;
  for (int c = 1; c <= kDepositos; ++c) depo += std::to_string(c) + "," + std::to_string(5000 + c) + ",";
  depo += "0,-7";
  const Params params{{"desde", "20180101"}, {"hasta", "20180228"}, {"meses", "1"}, {"depo", depo}};
  const std::string toneladas = NewModule(login)->XmlToneladas(Values(params));
  const std::string contenedores = NewModule(login)->XmlContenedores(Values(params));

  for (const std::string* doc : {&toneladas, &contenedores}) {
    const std::map<int, std::vector<int>> shown = DepositosPorRecinto(*doc);
    std::map<int, std::vector<int>> expected;
    for (int c = 1; c <= kDepositos; ++c) expected[Recinto(c)].push_back(c);
    EXPECT_EQ(shown, expected) << (doc == &toneladas ? "tonnage" : "containers");
  }
  for (int c = 1; c <= kDepositos; ++c) {
    const std::string code = std::to_string(c);
    const bool conNombre = c % 2 == 1;
    const std::string nombre = "<Nombre>(" + code + ") " + (conNombre ? "D" + code : "") + "</Nombre>\r\n";
    const std::string saldo = TieneSaldo(c) ? code : "0";
    EXPECT_NE(Deposito(toneladas, c).find(nombre + "<Bruto>" + saldo + "</Bruto>\r\n"), std::string::npos)
        << "tonnage, deposit " << c;
    // A deposit without rows in the first period has the coefficient 0.
    const std::string boxes = TieneSaldo(c) && conNombre ? code : "0";
    const std::string teus = TieneSaldo(c) && conNombre ? std::to_string(2 * c) : "0";
    EXPECT_NE(Deposito(contenedores, c).find("<Boxes>" + boxes + "</Boxes>\r\n<Teus>" + teus + "</Teus>"),
              std::string::npos)
        << "containers, deposit " << c;
  }
}

}  // namespace

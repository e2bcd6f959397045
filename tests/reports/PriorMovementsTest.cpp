#include "ReportFixture.h"
#include "db/OdbcCursor.h"
#include "reports/PriorMovements.h"
#include "reports/ReportModule.h"
#include "support/OdbcSandbox.h"
#include "support/TestEngines.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The report tables as a careless database may hold them: the deposit
// table without a key, so that a deposit can have two rows.
std::vector<std::string> LooseTables() {
  return {
      "create table aduanas (codigo integer, descripcion varchar(60))",
      "create table depositos (codigodep integer, codigoad integer, descripcion varchar(60), contenedores integer, "
      "toneladas integer, mostrar integer, portuario integer)",
      "create table Fila_Movimiento (codigo_Mov integer, deposito_mov integer, fecha_mov varchar(8), "
      "tipo_mov varchar(3), operacion_ingreso varchar(2))",
      "create table Fila_Contenedor (codigo_Mov integer, teus integer)",
      "create table toneladasidx (deposito_mov integer, fecha_mov varchar(8), tipo_mov varchar(3), "
      "operacion_ingreso varchar(2), bultos double precision, peso_bruto double precision)",
      "create table SaldosInicialesCalc (deposito_mov integer, peso_bruto double precision, contenedores integer, "
      "teus integer)",
  };
}

// Deposits 10 to 16 of enclosures 1 to 3, among them one not shown (14),
// one of the container report only (15), one in three rows of the deposit
// table (12, twice in enclosure 1 and once in 2), one whose enclosure is 0
// (16) and one whose code is negative (-5); stored opening balances for
// some.
std::vector<std::string> Deposits() {
  return {
      "insert into aduanas values (1, 'Puerto Norte'), (2, 'Zona Franca'), (3, 'Terminal Oeste')",
      "insert into depositos values (10, 1, 'Muelle', 1, 1, 1, 1), (11, 1, 'Alamo', 1, 1, 1, 0), "
      "(12, 1, 'Doble', 1, 1, 1, 1), (12, 2, 'Doble bis', 1, 1, 1, 1), (12, 1, 'Doble', 1, 1, 1, 1), (13, 3, 'Graneles', 0, 1, 1, 1), "
      "(14, 2, 'Oculto', 1, 1, 0, 1), (15, 3, 'Cajas', 1, 0, 1, 1), (16, 0, 'Sin recinto', 1, 1, 1, 1), "
      "(-5, 2, 'Negativo', 1, 1, 1, 1)",
      "insert into SaldosInicialesCalc values (10, 1000500, 10, 15), (12, 2500, 3, 4), (13, 777250, 0, 0)",
  };
}

const int kCodes[] = {10, 11, 12, 13, 14, 15, 16, -5, 99};

std::string Day(std::mt19937& random) {
  char text[9];
  std::snprintf(text, sizeof text, "%04d%02d%02d", 2017 + static_cast<int>(random() % 3),
                1 + static_cast<int>(random() % 12), 1 + static_cast<int>(random() % 28));
  return text;
}

template <typename T, std::size_t N>
const T& OneOf(std::mt19937& random, const T (&values)[N]) {
  return values[random() % N];
}

// `rows` movements of random deposits, days, types and kinds, each with up
// to three containers; weights whole kilograms, or with three decimals
// where `fraccion` says so for a day, and now and then none.
std::vector<std::string> Movements(std::mt19937& random, int rows, int firstCode,
                                   bool (*fraccion)(const std::string& day)) {
  static const char* const kTypes[] = {"ENT", "ENT", "SAL", "SAL", "ent"};
  static const char* const kKinds[] = {"I", "I", "F", "A", "0", "X"};
  std::ostringstream weights;
  std::ostringstream movements;
  std::ostringstream containers;
  for (int i = 0; i < rows; ++i) {
    const std::string day = Day(random);
    const int code = OneOf(random, kCodes);
    const char* type = OneOf(random, kTypes);
    const char* kind = OneOf(random, kKinds);
    std::string weight = std::to_string(random() % 900000);
    if (fraccion(day)) weight += "." + std::to_string(100 + random() % 900);
    if (random() % 40 == 0) weight = "null";
    weights << (i ? ", " : "") << "(" << code << ", '" << day << "', '" << type << "', '" << kind << "', "
            << random() % 50 << ", " << weight << ")";
    const int movement = firstCode + i;
    movements << (i ? ", " : "") << "(" << movement << ", " << code << ", '" << day << "', '" << type << "', '"
              << kind << "')";
    for (unsigned c = 0, n = random() % 4; c < n; ++c)
      containers << (containers.tellp() > 0 ? ", " : "") << "(" << movement << ", " << 1 + random() % 2 << ")";
  }
  std::vector<std::string> statements = {"insert into toneladasidx values " + weights.str(),
                                         "insert into Fila_Movimiento values " + movements.str()};
  if (containers.tellp() > 0) statements.push_back("insert into Fila_Contenedor values " + containers.str());
  return statements;
}

bool Whole(const std::string&) { return false; }
bool Fractional(const std::string&) { return true; }
bool FractionalFrom2019(const std::string& day) { return day >= "20190101"; }

// A random request of either report: a range within 2018 and 2019, periods
// of 1 to 4 months, some deposits or an enclosure.
struct Request {
  bool containers;
  Params params;
};

Request RandomRequest(std::mt19937& random) {
  Request request{random() % 2 == 0, {}};
  std::string desde = Day(random);
  if (desde < "20180101") desde = "2018" + desde.substr(4);
  request.params["desde"] = desde;
  const int year = std::stoi(desde.substr(0, 4)) + static_cast<int>(random() % 2);
  request.params["hasta"] = std::to_string(std::min(year, 2019)) + (random() % 2 ? "1231" : "0630");
  request.params["meses"] = std::to_string(1 + random() % 4);
  if (random() % 3 == 0) {
    request.params["aduana"] = std::to_string(1 + random() % 3);
  } else {
    std::string depo;
    for (const int code : kCodes)
      if (random() % 2 == 0) depo += (depo.empty() ? "" : ",") + std::to_string(code);
    request.params["depo"] = depo.empty() ? "10" : depo;
  }
  if (request.containers && random() % 3 == 0) request.params["teus"] = std::to_string(1 + random() % 2);
  return request;
}

// The document without its <Query1> and <Query2> lines, which tell how long
// the statements took.
std::string WithoutTimings(const std::string& doc) {
  std::istringstream lines(doc);
  std::string kept;
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("<Query1>", 0) != 0 && line.rfind("<Query2>", 0) != 0) kept += line + "\n";
  return kept;
}

// A module for one request on `connection`, as the persistent mode makes
// it: with the process's prior movements when `prior` is given, else
// running the statements as a single-request process does.
std::string Answer(const std::shared_ptr<OdbcConnection>& connection, const sandbox::DatabaseLogin& login,
                   const Request& request, TPriorMovements* prior) {
  TReportModule module;
  module.Base = std::make_unique<DBConn>();
  module.Base->Attach(ConnectionParameters(login), "", connection);
  module.Cons = std::make_unique<TImpQuery>(*module.Base);
  module.Anteriores = prior;
  const TRequestValues values = Values(request.params);
  return WithoutTimings(request.containers ? module.XmlContenedores(values) : module.XmlToneladas(values));
}

std::shared_ptr<OdbcConnection> Open(const sandbox::DatabaseLogin& login) {
  auto connection = std::make_shared<OdbcConnection>();
  connection->Open(login.dataSource, login.user, login.password);
  return connection;
}

std::string Describe(const Request& request) {
  std::string text = request.containers ? "C" : "T";
  for (const auto& [name, value] : request.params) text += " " + name + "=" + value;
  return text;
}

struct DataCase {
  const char* rule;
  bool (*fraccion)(const std::string& day);
  // Whether every request is answered from the kept sums (else some are
  // not, as their weights are not whole numbers).
  bool allKept;
  // Whether some are.
  bool someKept;
};

void PrintTo(const DataCase& c, std::ostream* out) { *out << c.rule; }

class PriorMovementsTest : public testing::TestWithParam<std::tuple<TestEngine, DataCase>> {};

TEST_P(PriorMovementsTest, DocumentsEqualThoseOfTheStatementsOnRandomDatabases) {
  const auto& [engine, data] = GetParam();
  for (unsigned seed = 1; seed <= 3; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const sandbox::DatabaseLogin login = engine.NewDatabase();
    std::vector<std::string> statements = LooseTables();
    for (const std::string& s : Deposits()) statements.push_back(s);
    for (const std::string& s : Movements(random, 400, 1, data.fraccion)) statements.push_back(s);
    Load(login, statements);
    const auto connection = Open(login);
    TPriorMovements prior;
    for (int i = 0; i < 25; ++i) {
      const Request request = RandomRequest(random);
      SCOPED_TRACE(Describe(request));
      const int answers = prior.Answers();
      ASSERT_EQ(Answer(connection, login, request, &prior), Answer(connection, login, request, nullptr));
      if (data.allKept) {
        EXPECT_EQ(prior.Answers(), answers + 1);
      }
    }
    // One reading per report of a database that did not change. On
    // PostgreSQL the snapshot moves with every write on the server, also
    // those of other tests to other databases.
    if (engine.name == "SQLite") {
      EXPECT_LE(prior.Readings(), 2);
    }
    if (!data.allKept) {
      EXPECT_LT(prior.Answers(), 25);
    }
    if (data.someKept) {
      EXPECT_GT(prior.Answers(), 0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Engines, PriorMovementsTest,
    testing::Combine(testing::ValuesIn(TestEngines()),
                     testing::Values(DataCase{"WholeKilograms", Whole, true, true},
                                     DataCase{"FractionalWeights", Fractional, false, false},
                                     DataCase{"FractionalWeightsFrom2019", FractionalFrom2019, false, true})),
    [](const testing::TestParamInfo<std::tuple<TestEngine, DataCase>>& info) {
      return std::get<0>(info.param).name + std::get<1>(info.param).rule;
    });

class PriorMovementsWriterTest : public testing::TestWithParam<TestEngine> {};

// A writer adds movements before the range in batches, one transaction
// each, while reports are answered from the kept sums: every answer must be
// the statements' answer for the database after some number of batches.
TEST_P(PriorMovementsWriterTest, EveryAnswerIsThatOfOneStateOfTheDatabase) {
  constexpr int kBatches = 8;
  std::mt19937 random(7);
  std::vector<std::vector<std::string>> batches;
  for (int b = 0; b < kBatches; ++b) batches.push_back(Movements(random, 40, 1000 + 100 * b, Whole));
  const Request requests[] = {
      {false, {{"desde", "20190601"}, {"hasta", "20190831"}, {"meses", "1"}, {"aduana", "1"}}},
      {true, {{"desde", "20190601"}, {"hasta", "20190831"}, {"meses", "1"}, {"depo", "10,12,15"}}},
  };
  std::vector<std::string> base = LooseTables();
  for (const std::string& s : Deposits()) base.push_back(s);

  // What the statements answer after each number of batches.
  std::set<std::string> expected;
  {
    const sandbox::DatabaseLogin login = GetParam().NewDatabase();
    Load(login, base);
    const auto connection = Open(login);
    for (int b = 0; b <= kBatches; ++b) {
      if (b > 0) Load(login, batches[b - 1]);
      for (const Request& request : requests) expected.insert(Answer(connection, login, request, nullptr));
    }
  }

  const sandbox::DatabaseLogin login = GetParam().NewDatabase();
  Load(login, base);
  const auto connection = Open(login);
  TPriorMovements prior;
  std::vector<std::string> answers;
  std::thread writer([&] {
    for (const auto& batch : batches) Load(login, batch);
  });
  for (int i = 0; i < 30; ++i) answers.push_back(Answer(connection, login, requests[i % 2], &prior));
  writer.join();
  answers.push_back(Answer(connection, login, requests[0], &prior));
  for (const std::string& answer : answers) EXPECT_TRUE(expected.contains(answer)) << answer;
  // The last answer, after the writer ended, is that of the last state: the
  // kept sums were read again.
  EXPECT_EQ(answers.back(), Answer(connection, login, requests[0], nullptr));
  EXPECT_GE(prior.Readings(), 2);
}

INSTANTIATE_TEST_SUITE_P(Engines, PriorMovementsWriterTest, testing::ValuesIn(TestEnginesWithSqliteWal()),
                         TestEngineName);

}  // namespace

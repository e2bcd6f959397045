#include "RandomReports.h"
#include "ReportFixture.h"
#include "db/OdbcCursor.h"
#include "reports/ReportModule.h"
#include "support/OdbcSandbox.h"
#include "support/TemporaryFolder.h"
#include "support/TestEngines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Which form of statement 1 a module runs: the one it chooses, the written
// one, or the regrouped one wherever each deposit joins one row (on any
// engine).
enum class Form { Chosen, Written, Regrouped };

class FormModule : public TReportModule {
public:
  explicit FormModule(Form form) : form_(form) {}
  // Statement 1 as it ran.
  std::string uno;

protected:
  bool UsoReagrupado(const std::string& lista) override {
    if (form_ == Form::Written) return false;
    if (form_ == Form::Regrouped) return UnaFilaPorDeposito(lista);
    return TReportModule::UsoReagrupado(lista);
  }
  void AntesDeAbrir(const TStringList& lines, const char* debugFile) override {
    TReportModule::AntesDeAbrir(lines, debugFile);
    if (std::string(debugFile) == "uno.txt") uno = lines.Text();
  }

private:
  Form form_;
};

bool IsRegrouped(const std::string& statement) { return statement.find("FROM (") != std::string::npos; }

struct Answer {
  std::string document;
  // Statement 1 as it ran.
  std::string statement;
  bool regrouped;
};

Answer AnswerOf(const std::shared_ptr<OdbcConnection>& connection, const sandbox::DatabaseLogin& login,
                const Request& request, Form form) {
  FormModule module(form);
  module.Base = std::make_unique<DBConn>();
  module.Base->Attach(ConnectionParameters(login), "", connection);
  module.Cons = std::make_unique<TImpQuery>(*module.Base);
  const TRequestValues values = Values(request.params);
  const std::string doc = request.containers ? module.XmlContenedores(values) : module.XmlToneladas(values);
  return {WithoutTimings(doc), module.uno, IsRegrouped(module.uno)};
}

std::vector<std::string> RandomDatabase(std::mt19937& random, bool (*fraccion)(const std::string& day)) {
  std::vector<std::string> statements = LooseTables();
  for (const std::string& s : Deposits()) statements.push_back(s);
  for (const std::string& s : Movements(random, 400, 1, fraccion)) statements.push_back(s);
  return statements;
}

// Runs `check` (connection, login, request) on 25 random requests on each
// of three random databases of `engine`, whose weights `fraccion` makes,
// until a check fails fatally.
template <typename Check>
void ForEachRandomRequest(const TestEngine& engine, bool (*fraccion)(const std::string& day), Check check) {
  for (unsigned seed = 1; seed <= 3; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const sandbox::DatabaseLogin login = engine.NewDatabase();
    Load(login, RandomDatabase(random, fraccion));
    const auto connection = Open(login);
    for (int i = 0; i < 25; ++i) {
      const Request request = RandomRequest(random);
      SCOPED_TRACE(Describe(request));
      check(connection, login, request);
      if (testing::Test::HasFatalFailure()) return;
    }
  }
}

struct DataCase {
  const char* rule;
  bool (*fraccion)(const std::string& day);
};

void PrintTo(const DataCase& c, std::ostream* out) { *out << c.rule; }

const DataCase kDataCases[] = {{"WholeKilograms", Whole}, {"FractionalWeights", Fractional}};

std::string CaseName(const testing::TestParamInfo<std::tuple<TestEngine, DataCase>>& info) {
  return std::get<0>(info.param).name + std::get<1>(info.param).rule;
}

class RegroupedMovementsTest : public testing::TestWithParam<std::tuple<TestEngine, DataCase>> {};

INSTANTIATE_TEST_SUITE_P(Engines, RegroupedMovementsTest,
                         testing::Combine(testing::ValuesIn(TestEngines()), testing::ValuesIn(kDataCases)),
                         CaseName);

// The document the module answers, with statement 1 in the form it chooses,
// equals the document of the written statement; on SQLite some requests
// (those without deposit 12, which joins three rows) run regrouped.
TEST_P(RegroupedMovementsTest, DocumentsEqualThoseOfTheWrittenStatementOnRandomDatabases) {
  const auto& [engine, data] = GetParam();
  int regrouped = 0;
  ForEachRandomRequest(engine, data.fraccion, [&](const auto& connection, const auto& login, const Request& request) {
    const Answer chosen = AnswerOf(connection, login, request, Form::Chosen);
    const Answer written = AnswerOf(connection, login, request, Form::Written);
    ASSERT_FALSE(written.regrouped);
    ASSERT_EQ(chosen.document, written.document);
    if (chosen.regrouped) ++regrouped;
  });
  if (engine.name == "SQLite")
    EXPECT_GT(regrouped, 0);
  else
    EXPECT_EQ(regrouped, 0);
}

// The rows of a statement as text, the weights (bultos, peso) to the last
// bit.
std::vector<std::string> RowsOf(const std::shared_ptr<OdbcConnection>& connection, const std::string& statement) {
  OdbcCursor cursor(connection);
  cursor.Open(statement);
  std::vector<std::string> rows;
  for (; !cursor.Eof(); cursor.Next()) {
    std::string row;
    const TFields& fields = cursor.Fields();
    for (std::size_t i = 0; i < fields.Count(); ++i) {
      const TField& field = fields[i];
      row += field.IsNull() ? "null" : field.AsString();
      const std::string& name = field.FieldName();
      if (!field.IsNull() && (name == "bultos" || name == "peso")) {
        char bits[40];
        std::snprintf(bits, sizeof bits, "=%a", field.AsFloat());
        row += bits;
      }
      row += "|";
    }
    rows.push_back(row);
  }
  cursor.Close();
  return rows;
}

// The two forms of statement 1 run side by side on the same requests,
// wherever each listed deposit joins one row: on SQLite the same rows in
// the same order, to the last bit of every sum; on PostgreSQL the same rows
// in some order.
TEST_P(RegroupedMovementsTest, BothFormsAnswerTheSameRowsWhereEachDepositJoinsOneRow) {
  const auto& [engine, data] = GetParam();
  const bool sqlite = engine.name == "SQLite";
  int compared = 0;
  ForEachRandomRequest(engine, data.fraccion, [&](const auto& connection, const auto& login, const Request& request) {
    const Answer regrouped = AnswerOf(connection, login, request, Form::Regrouped);
    if (!regrouped.regrouped) return;
    const Answer written = AnswerOf(connection, login, request, Form::Written);
    std::vector<std::string> regroupedRows = RowsOf(connection, regrouped.statement);
    std::vector<std::string> writtenRows = RowsOf(connection, written.statement);
    if (!sqlite) {
      std::sort(regroupedRows.begin(), regroupedRows.end());
      std::sort(writtenRows.begin(), writtenRows.end());
    }
    ASSERT_EQ(regroupedRows, writtenRows);
    if (!writtenRows.empty()) ++compared;
  });
  EXPECT_GT(compared, 0);
}

struct ChoiceCase {
  const char* rule;
  Params params;
  bool regrouped;
};

void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.rule; }

class RegroupedChoiceTest : public testing::TestWithParam<ChoiceCase> {};

// On SQLite, where the module runs the regrouped form, and where it must
// not: a deposit joined to two rows (12 is in the deposit table three
// times; enclosure 3, of deposits 13 and 15, is in the enclosure table
// twice), or a request that asks for debugging.
TEST_P(RegroupedChoiceTest, SqliteRunsTheRegroupedFormOnlyWhereEachDepositJoinsOneRow) {
  const sandbox::DatabaseLogin login = TestEngines().front().NewDatabase();
  std::vector<std::string> statements = LooseTables();
  for (const std::string& s : Deposits()) statements.push_back(s);
  statements.push_back("insert into aduanas values (3, 'Terminal Oeste bis')");
  Load(login, statements);
  const TemporaryFolder folder("wsxml-regrouped");
  for (const bool containers : {false, true}) {
    Request request{containers, {{"desde", "20190101"}, {"hasta", "20190331"}, {"meses", "1"}}};
    for (const auto& [name, value] : GetParam().params) request.params[name] = value;
    SCOPED_TRACE(Describe(request));
    FormModule module(Form::Chosen);
    ConnectModule(module, login);
    module.CarpetaDebug = folder.Path().string();
    const TRequestValues values = Values(request.params);
    if (containers)
      module.XmlContenedores(values);
    else
      module.XmlToneladas(values);
    EXPECT_EQ(IsRegrouped(module.uno), GetParam().regrouped) << module.uno;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lists, RegroupedChoiceTest,
    testing::Values(ChoiceCase{"DepositsOfOneRowEach", {{"depo", "10,11"}}, true},
                    ChoiceCase{"DepositWithoutEnclosureRow", {{"depo", "10,16"}}, true},
                    ChoiceCase{"NegativeAndUnknownCodes", {{"depo", "-5,99"}}, true},
                    ChoiceCase{"DepositInThreeRows", {{"depo", "10,12"}}, false},
                    ChoiceCase{"EnclosureInTwoRows", {{"depo", "10,13"}}, false},
                    ChoiceCase{"Debugging", {{"depo", "10,11"}, {"debug", "SI"}}, false}),
    [](const testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.rule); });

}  // namespace

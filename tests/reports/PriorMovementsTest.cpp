#include "RandomReports.h"
#include "ReportFixture.h"
#include "db/OdbcCursor.h"
#include "reports/PriorMovements.h"
#include "reports/ReportModule.h"
#include "support/OdbcSandbox.h"
#include "support/TestEngines.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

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

// The opening balances from the summary the database keeps by triggers
// (docs/ddl/*-summary.sql) against those of statement 2: whole documents,
// on random databases, while a writer changes them.
#include "RandomReports.h"
#include "ReportFixture.h"
#include "db/OdbcCursor.h"
#include "reports/ReportModule.h"
#include "support/OdbcSandbox.h"
#include "support/PostgresTestServer.h"
#include "support/TestEngines.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Answered {
  std::string document;
  int fromSummary;
};

// One request on `connection` as a module answers it, from the summary
// where the database has one (`summary`), else from statement 2.
Answered Answer(const std::shared_ptr<OdbcConnection>& connection, const sandbox::DatabaseLogin& login,
                const Request& request, bool summary) {
  TReportModule module;
  module.Base = std::make_unique<DBConn>();
  module.Base->Attach(ConnectionParameters(login), "", connection);
  module.Cons = std::make_unique<TImpQuery>(*module.Base);
  module.UsoResumen = summary;
  const TRequestValues values = Values(request.params);
  std::string document = request.containers ? module.XmlContenedores(values) : module.XmlToneladas(values);
  return {WithoutTimings(document), module.SaldosDelResumen};
}

std::string SummaryFile(const TestEngine& engine) { return engine.name == "PostgreSQL" ? "postgresql" : "sqlite"; }

// The type a case-folding collation of `engine` is declared with, made
// first where the engine needs it.
std::string FoldingCollation(const TestEngine& engine, const sandbox::DatabaseLogin& login) {
  if (engine.name == "SQLite") return " collate nocase";
  Load(login, {"create collation folding (provider = icu, locale = 'und-u-ks-level2', deterministic = false)"});
  return " collate folding";
}

// The summary's rows that count something, as text, in one order.
std::string SummaryRows(const std::shared_ptr<OdbcConnection>& connection) {
  std::string rows;
  for (const char* table : {"toneladas_por_mes", "contenedores_por_mes"}) {
    OdbcCursor cursor(connection);
    cursor.Open(std::string("select * from ") + table + " where filas <> 0 order by deposito_mov, tipo_mov, mes");
    for (; !cursor.Eof(); cursor.Next()) {
      for (std::size_t i = 0; i < cursor.Fields().Count(); ++i) rows += cursor.Fields()[i].AsString() + " ";
      rows += "\n";
    }
  }
  return rows;
}

struct DataCase {
  const char* rule;
  bool (*fraccion)(const std::string& day);
  bool foldsCase;
  bool malformedDates;
  // Whether some opening balances must come from the summary.
  bool someFromSummary;
};

void PrintTo(const DataCase& c, std::ostream* out) { *out << c.rule; }

class OpeningSummaryTest : public testing::TestWithParam<std::tuple<TestEngine, DataCase>> {};

// The summary is filled from the rows there, then kept by its triggers
// while a writer inserts, updates and deletes between requests.
TEST_P(OpeningSummaryTest, DocumentsEqualThoseOfTheStatementsOnRandomDatabases) {
  const auto& [engine, data] = GetParam();
  for (unsigned seed = 1; seed <= 2; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const sandbox::DatabaseLogin login = engine.NewDatabase();
    std::vector<std::string> statements = LooseTables(data.foldsCase ? FoldingCollation(engine, login) : "");
    for (const std::string& s : Deposits()) statements.push_back(s);
    for (const std::string& s : Movements(random, 300, 1, data.fraccion)) statements.push_back(s);
    if (data.malformedDates)
      for (const std::string& s : MalformedDates(random, 900)) statements.push_back(s);
    Load(login, statements);
    Load(login, SummaryStatements(SummaryFile(engine)));
    const auto connection = Open(login);
    int fromSummary = 0;
    for (int i = 0; i < 24; ++i) {
      if (i % 6 == 5) Load(login, RandomWrites(random, 1000 * (i + 1), data.fraccion));
      const Request request = RandomRequest(random);
      SCOPED_TRACE(Describe(request));
      const Answered summary = Answer(connection, login, request, true);
      ASSERT_EQ(summary.document, Answer(connection, login, request, false).document);
      fromSummary += summary.fromSummary;
    }
    if (data.someFromSummary) {
      EXPECT_GT(fromSummary, 0);
    }
    // What the triggers kept is what a fill from the rows gives.
    const std::string kept = SummaryRows(connection);
    Load(login, SummaryStatements(SummaryFile(engine)));
    EXPECT_EQ(kept, SummaryRows(connection));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Engines, OpeningSummaryTest,
    testing::Combine(testing::ValuesIn(TestEngines()),
                     testing::Values(DataCase{"WholeKilograms", Whole, false, false, true},
                                     DataCase{"FractionalWeights", Fractional, false, false, false},
                                     DataCase{"FractionalWeightsFrom2019", FractionalFrom2019, false, false, true},
                                     DataCase{"CaseFoldingTypes", Whole, true, false, false},
                                     DataCase{"MalformedDates", Whole, false, true, true})),
    [](const testing::TestParamInfo<std::tuple<TestEngine, DataCase>>& info) {
      return std::get<0>(info.param).name + std::get<1>(info.param).rule;
    });

class OpeningSummaryWriterTest : public testing::TestWithParam<TestEngine> {};

// A writer adds movements before the range in batches, one transaction
// each, while reports are answered from the summary: every answer must be
// the statements' answer for the database after some number of batches.
TEST_P(OpeningSummaryWriterTest, EveryAnswerIsThatOfOneStateOfTheDatabase) {
  constexpr int kBatches = 8;
  std::mt19937 random(7);
  std::vector<std::vector<std::string>> batches;
  for (int b = 0; b < kBatches; ++b) batches.push_back(Movements(random, 40, 1000 + 100 * b, Whole));
  const Request requests[] = {
      {false, {{"desde", "20190615"}, {"hasta", "20190831"}, {"meses", "1"}, {"aduana", "1"}}},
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
      for (const Request& request : requests) expected.insert(Answer(connection, login, request, false).document);
    }
  }

  const sandbox::DatabaseLogin login = GetParam().NewDatabase();
  Load(login, base);
  Load(login, SummaryStatements(SummaryFile(GetParam())));
  const auto connection = Open(login);
  std::vector<Answered> answers;
  std::thread writer([&] {
    for (const auto& batch : batches) Load(login, batch);
  });
  for (int i = 0; i < 30; ++i) answers.push_back(Answer(connection, login, requests[i % 2], true));
  writer.join();
  answers.push_back(Answer(connection, login, requests[0], true));
  int fromSummary = 0;
  for (const Answered& answer : answers) {
    EXPECT_TRUE(expected.contains(answer.document)) << answer.document;
    fromSummary += answer.fromSummary;
  }
  EXPECT_GT(fromSummary, 0);
  EXPECT_EQ(answers.back().document, Answer(connection, login, requests[0], false).document);
}

INSTANTIATE_TEST_SUITE_P(Engines, OpeningSummaryWriterTest, testing::ValuesIn(TestEnginesWithSqliteWal()),
                         TestEngineName);

// Deposits whose opening balance is a stored 0.1 t plus an entry and minus
// an exit: added in the order entry, exit, "half" (4,000 kg in, 600 kg out)
// is 3.4999999999999996 and "zero" (300 kg in, 400 kg out) is 0; in the
// order exit, entry they are 3.5 and -5.55e-17, written 4 and -0.
std::vector<std::string> HalfTonneAndZero(int deposits) {
  std::string depositos = "insert into depositos values ";
  std::string saldos = "insert into SaldosInicialesCalc values ";
  std::string movimientos = "insert into toneladasidx values ";
  for (int d = 0; d < deposits; ++d) {
    const std::string code = std::to_string(100 + d);
    const bool half = d % 2 == 0;
    const std::string sep = d ? ", " : "";
    depositos += sep + "(" + code + ", 1, 'D" + code + "', 1, 1, 1, 1)";
    saldos += sep + "(" + code + ", 0.1, 0, 0)";
    movimientos += sep + "(" + code + ", '20180105', 'ENT', 'I', 1, " + (half ? "4000" : "300") + "), (" + code +
                   ", '20180210', 'SAL', 'I', 1, " + (half ? "600" : "400") + "), (" + code +
                   ", '20190110', 'ENT', 'I', 1, 2000)";
  }
  std::vector<std::string> statements = LooseTables();
  statements.insert(statements.end(), {"insert into aduanas values (1, 'Puerto')", depositos, saldos, movimientos});
  return statements;
}

Request AllOf(int deposits) {
  std::string depo;
  for (int d = 0; d < deposits; ++d) depo += (d ? "," : "") + std::to_string(100 + d);
  return {false, {{"desde", "20190101"}, {"hasta", "20190131"}, {"meses", "1"}, {"depo", depo}}};
}

// Whether statement 2 on `connection` answers some deposit's exit before
// its entry.
bool SomeExitFirst(const std::shared_ptr<OdbcConnection>& connection, const Request& request) {
  OdbcCursor cursor(connection);
  cursor.Open("select m.deposito_mov, m.tipo_mov, d.codigoad as recintocod, sum(bultos) as bultos, "
              "sum(peso_bruto) as peso FROM toneladasidx m, depositos d where m.deposito_mov in (" +
              request.params.at("depo") +
              ") AND (d.codigodep = m.deposito_mov) and m.fecha_mov<'20190101' and m.fecha_mov>='20180101' "
              "group by m.deposito_mov,m.tipo_mov,d.codigoad");
  std::set<int64_t> entered;
  for (; !cursor.Eof(); cursor.Next()) {
    const int64_t deposit = cursor.Fields()[0].AsLargeInt();
    if (cursor.Fields()[1].AsString() == "ENT") entered.insert(deposit);
    if (cursor.Fields()[1].AsString() == "SAL" && !entered.contains(deposit)) return true;
  }
  return false;
}

// One document whatever order PostgreSQL's plan returns statement 2's rows
// in, from the statement and from the summary: that of SQLite, whose
// grouping returns the entries first.
TEST(OpeningBalanceOnSQLiteAndPostgreSQL, HalfATonneAndZeroGiveOneDocumentWhateverThePlan) {
  constexpr int kDeposits = 40;
  const Request request = AllOf(kDeposits);

  const sandbox::DatabaseLogin sqlite{sandbox::NewSqliteDataSource(), "", ""};
  Load(sqlite, HalfTonneAndZero(kDeposits));
  const std::string reference = Answer(Open(sqlite), sqlite, request, false).document;
  EXPECT_NE(reference.find("<Bruto>3</Bruto>"), std::string::npos) << reference;
  EXPECT_EQ(reference.find("<Bruto>-0</Bruto>"), std::string::npos) << reference;

  const sandbox::DatabaseLogin postgres = sandbox::NewPostgresDataSource();
  Load(postgres, HalfTonneAndZero(kDeposits));
  for (const bool summary : {false, true}) {
    if (summary) Load(postgres, SummaryStatements("postgresql"));
    for (const char* plan : {"set enable_hashagg = off", "set enable_sort = off"}) {
      SCOPED_TRACE(std::string(plan) + (summary ? ", from the summary" : ", from the statement"));
      const auto connection = Open(postgres);
      OdbcCursor(connection).Execute(plan);
      OdbcCursor(connection).Execute("analyze");
      // The plans do return both orders.
      EXPECT_EQ(SomeExitFirst(connection, request), std::string(plan) == "set enable_sort = off");
      const Answered answer = Answer(connection, postgres, request, true);
      EXPECT_EQ(answer.document, reference);
      EXPECT_EQ(answer.fromSummary, summary ? kDeposits : 0);
    }
  }
}

// A type column that compares without regard to case: an entry typed "ent" is an entry
// for statement 2, which the summary must not count apart.
TEST(OpeningBalanceOnSQLiteAndPostgreSQL, ATypeDifferingOnlyInCaseCountsAsStatementTwoCountsIt) {
  for (const TestEngine& engine : TestEngines()) {
    SCOPED_TRACE(engine.name);
    const sandbox::DatabaseLogin login = engine.NewDatabase();
    std::vector<std::string> statements = LooseTables(FoldingCollation(engine, login));
    statements.insert(statements.end(),
                      {"insert into aduanas values (1, 'Puerto')",
                       "insert into depositos values (1, 1, 'Uno', 1, 1, 1, 1)",
                       "insert into toneladasidx values (1, '20180105', 'ENT', 'I', 1, 10000), "
                       "(1, '20180106', 'ent', 'I', 1, 5000), (1, '20190105', 'ENT', 'I', 1, 1000)"});
    Load(login, statements);
    Load(login, SummaryStatements(SummaryFile(engine)));
    const Request request{false, {{"desde", "20190101"}, {"hasta", "20190131"}, {"meses", "1"}, {"depo", "1"}}};
    const auto connection = Open(login);
    const Answered summary = Answer(connection, login, request, true);
    EXPECT_EQ(summary.document, Answer(connection, login, request, false).document);
    EXPECT_NE(summary.document.find("<Bruto>15</Bruto>"), std::string::npos) << summary.document;
    EXPECT_EQ(summary.fromSummary, 0);
  }
}


// The schema of each summary object (SQLite keeps its statement's text).
std::string SummarySchema(const std::shared_ptr<OdbcConnection>& connection) {
  std::string schema;
  OdbcCursor cursor(connection);
  cursor.Open("select name, sql from sqlite_master where name like '%por_mes%' order by name");
  for (; !cursor.Eof(); cursor.Next())
    schema += cursor.Fields()[0].AsString() + ": " + cursor.Fields()[1].AsString() + "\n";
  return schema;
}

// sqlite.sql makes a new database with the summary of sqlite-summary.sql,
// which its triggers keep.
TEST(NewSqliteDatabase, HoldsTheSummaryOfTheSummaryFile) {
  const sandbox::DatabaseLogin login{sandbox::NewSqliteDataSource(), "", ""};
  Load(login, DdlStatements("sqlite.sql"));
  const auto connection = Open(login);
  const std::string schema = SummarySchema(connection);
  EXPECT_NE(schema.find("toneladas_por_mes_alta"), std::string::npos) << schema;
  Load(login, SummaryStatements("sqlite"));
  EXPECT_EQ(SummarySchema(connection), schema);
  Load(login, {"insert into toneladasidx values (1, '20180105', 'ENT', 'I', 2, 3000)"});
  EXPECT_EQ(SummaryRows(connection), "1 ENT 201801 1 2 3000 3000 0 0 0 \n");
}
}  // namespace

namespace {

std::string DdlText(const std::string& name) {
  std::ifstream file(std::string(WSXML_SOURCE_DIR) + "/docs/ddl/" + name);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// SQL Server's new-database file holds the summary file's tables and
// triggers word for word (the tests have no SQL Server to run them on).
TEST(NewSqlServerDatabase, HoldsTheTablesAndTriggersOfTheSummaryFile) {
  const std::string summary = DdlText("sqlserver-summary.sql");
  const std::size_t begin = summary.find("if object_id(N'toneladas_por_mes', N'U') is null");
  const std::size_t end = summary.find("-- The rows already there");
  ASSERT_NE(begin, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  const std::string block = summary.substr(begin, end - begin);
  EXPECT_NE(DdlText("sqlserver.sql").find(block.substr(0, block.find_last_not_of("\n") + 1)), std::string::npos);
}

}  // namespace

namespace {

sandbox::DatabaseLogin DataSourceOn(const PostgresTestServer& server, const std::string& database) {
  return {sandbox::NewDataSource({"Driver=PostgreSQL Unicode", "Servername=" + server.host, "Port=" + server.port,
                                  "Database=" + database, "SSLmode=disable"}),
          server.user, server.password};
}

// The summary is written with the rows and replayed with them: a standby
// answers from it what the statements answer, on the standby and on the
// primary, once it has replayed a commit, and what its own statements
// answer while its replay is paused.
TEST(OpeningSummaryOnAPostgreSQLStandby, AnswersAsTheStatementsAfterReplayedCommits) {
  const PrivatePostgresServer primaryServer;
  const PrivatePostgresStandby standbyServer(primaryServer);
  OdbcCursor(Open(DataSourceOn(primaryServer.Details(), "postgres")))
      .Execute("create database summary_standby template template0 encoding 'UTF8' lc_collate 'C' lc_ctype 'C'");
  const sandbox::DatabaseLogin primary = DataSourceOn(primaryServer.Details(), "summary_standby");
  const sandbox::DatabaseLogin standby = DataSourceOn(standbyServer.Details(), "summary_standby");
  std::mt19937 random(11);
  std::vector<std::string> statements = LooseTables();
  for (const std::string& s : Deposits()) statements.push_back(s);
  for (const std::string& s : Movements(random, 300, 1, Whole)) statements.push_back(s);
  Load(primary, statements);
  Load(primary, SummaryStatements("postgresql"));
  // The standby has the database only once it has replayed its creation.
  standbyServer.CatchUp();
  const auto onPrimary = Open(primary);
  const auto onStandby = Open(standby);
  const auto standbyMaintenance = Open(DataSourceOn(standbyServer.Details(), "postgres"));
  int fromSummary = 0;
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const bool paused = round % 2 == 1;
    if (paused) OdbcCursor(standbyMaintenance).Execute("select pg_wal_replay_pause()");
    Load(primary, Movements(random, 20, 1000 * (round + 1), Whole));
    if (!paused) standbyServer.CatchUp();
    for (int i = 0; i < 6; ++i) {
      const Request request = RandomRequest(random);
      SCOPED_TRACE(Describe(request));
      const Answered answer = Answer(onStandby, standby, request, true);
      EXPECT_EQ(answer.document, Answer(onStandby, standby, request, false).document);
      if (!paused) {
        EXPECT_EQ(answer.document, Answer(onPrimary, primary, request, false).document);
      }
      fromSummary += answer.fromSummary;
    }
    if (paused) {
      OdbcCursor(standbyMaintenance).Execute("select pg_wal_replay_resume()");
      standbyServer.CatchUp();
    }
  }
  EXPECT_GT(fromSummary, 0);
}

}  // namespace

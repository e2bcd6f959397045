// The program on a hot standby of PostgreSQL streaming replication, as a
// deployment that spreads the reports over read replicas runs it: the
// standby is read-only and answers as of the point its replay has reached;
// once it has replayed what the primary committed, the program run as CGI
// answers every report from it with the same bytes as from the primary, but
// for the statements' elapsed times.
#include "db/DBError.h"
#include "db/OdbcConnection.h"
#include "db/OdbcCursor.h"
#include "reports/ReportFixture.h"
#include "support/ChildProcess.h"
#include "support/OdbcSandbox.h"
#include "support/PostgresTestServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

const char kDatabase[] = "wsxml_standby";

// A user data source of the program's driver, psqlODBC, on `database` of
// `server`, and the login that opens it.
sandbox::DatabaseLogin DataSourceOn(const PostgresTestServer& server, const std::string& database) {
  return {sandbox::NewDataSource({"Driver=PostgreSQL Unicode", "Servername=" + server.host, "Port=" + server.port,
                                  "Database=" + database, "SSLmode=disable"}),
          server.user, server.password};
}

std::shared_ptr<OdbcConnection> Open(const sandbox::DatabaseLogin& login) {
  auto connection = std::make_shared<OdbcConnection>();
  connection->Open(login.dataSource, login.user, login.password);
  return connection;
}

// `text` with what lies between `open` and the next `close` replaced by as
// many "#", wherever it occurs.
std::string Masked(std::string text, const std::string& open, const std::string& close) {
  for (std::size_t at = text.find(open); at != std::string::npos; at = text.find(open, at)) {
    at += open.size();
    const std::size_t end = text.find(close, at);
    if (end == std::string::npos) break;
    text.replace(at, end - at, end - at, '#');
  }
  return text;
}

// The program's whole CGI answer, headers included, to GET `path` with
// `query` on the database behind `login`, with the elapsed times of its
// statements masked; the program's messages when it did not end.
std::string Answer(const sandbox::DatabaseLogin& login, const std::string& path, const std::string& query) {
  const ProgramRun run = RunProgram(WSXML_PROGRAM,
                                    {"SERVER_PROTOCOL=HTTP/1.1", "REQUEST_METHOD=GET", "PATH_INFO=" + path,
                                     "QUERY_STRING=" + query, "WSXML_DSN=" + login.dataSource,
                                     "WSXML_USER=" + login.user, "WSXML_PASSWORD=" + login.password,
                                     "WSXML_SLOT_DIR=" + sandbox::Folder() + "/slots"},
                                    120s);
  if (!run.ended) return "the program did not end; it wrote: " + run.out + run.err;
  return Masked(Masked(run.out, "<Query1>", "</Query1>"), "<Query2>", "</Query2>");
}

struct Request {
  const char* path;
  const char* query;
};

// Both reports, on ranges of one month to two years cut in periods of one
// to twelve months, by deposit and by enclosure.
const Request kRequests[] = {
    {"/T", "desde=20180201&hasta=20180331&meses=1&depo=10,11,20,21"},
    {"/C", "desde=20180201&hasta=20180331&meses=1&depo=10,11,20,21"},
    {"/T", "desde=20180101&hasta=20191231&meses=3&depo=30,10,11,20,21"},
    {"/C", "desde=20180101&hasta=20191231&meses=3&depo=30,10,11,20,21"},
    {"/T", "desde=20180315&hasta=20190610&meses=2&aduana=1,2"},
    {"/C", "desde=20180315&hasta=20190610&meses=2&aduana=1,2"},
    {"/T", "desde=20190101&hasta=20191231&meses=12&aduana=2,3&IP=SI"},
    {"/C", "desde=20180701&hasta=20190630&meses=6&depo=10,20&teus=2"},
};

std::string Described(const Request& request) { return std::string(request.path) + "?" + request.query; }

// The answers to kRequests from the database behind `login`, each checked
// to be a document.
std::vector<std::string> Answers(const sandbox::DatabaseLogin& login) {
  std::vector<std::string> answers;
  for (const Request& request : kRequests) {
    answers.push_back(Answer(login, request.path, request.query));
    EXPECT_EQ(answers.back().rfind("Status: 200 OK\r\n", 0), 0u) << Described(request) << ": " << answers.back();
  }
  return answers;
}

// The answers of the primary, each checked against the standby's.
std::vector<std::string> SameAnswersOnBoth(const sandbox::DatabaseLogin& primary,
                                           const sandbox::DatabaseLogin& standby) {
  const std::vector<std::string> answers = Answers(primary);
  const std::vector<std::string> fromStandby = Answers(standby);
  for (std::size_t i = 0; i < answers.size(); ++i)
    EXPECT_EQ(fromStandby[i], answers[i]) << Described(kRequests[i]);
  return answers;
}

// The first value of the first row of `sql` on `connection`.
std::string Value(const std::shared_ptr<OdbcConnection>& connection, const std::string& sql) {
  OdbcCursor cursor(connection);
  cursor.Open(sql);
  return cursor.Eof() ? "no row" : cursor.Fields()[0].AsString();
}

TEST(ReportsFromAPostgreSQLStandby, AnswerAsThePrimaryOnceTheStandbyHasReplayedItsCommits) {
  const PrivatePostgresServer primaryServer;
  const PrivatePostgresStandby standbyServer(primaryServer);
  OdbcCursor(Open(DataSourceOn(primaryServer.Details(), "postgres")))
      .Execute(std::string("create database ") + kDatabase +
               " template template0 encoding 'UTF8' lc_collate 'C' lc_ctype 'C'");
  const sandbox::DatabaseLogin primary = DataSourceOn(primaryServer.Details(), kDatabase);
  const sandbox::DatabaseLogin standby = DataSourceOn(standbyServer.Details(), kDatabase);
  Load(primary, ReportFixture());
  standbyServer.CatchUp();

  // The standby is one: in recovery, and it refuses to write.
  const std::shared_ptr<OdbcConnection> onStandby = Open(standby);
  EXPECT_EQ(Value(onStandby, "select pg_is_in_recovery()"), "1");
  try {
    OdbcCursor(onStandby).Execute("insert into aduanas values (4, 'Escrita')");
    ADD_FAILURE() << "the standby took a write";
  } catch (const EDBError& error) {
    EXPECT_EQ(error.SqlState(), "25006") << error.what();
  }

  const std::vector<std::string> before = SameAnswersOnBoth(primary, standby);

  // While its replay is paused, the standby answers as of its replay point,
  // without what the primary committed since. The test user may pause it
  // through the maintenance database.
  const std::shared_ptr<OdbcConnection> standbyMaintenance = Open(DataSourceOn(standbyServer.Details(), "postgres"));
  Value(standbyMaintenance, "select pg_wal_replay_pause()");
  Load(primary, TwoYearsOfMovements());
  EXPECT_EQ(Answers(standby), before);

  Value(standbyMaintenance, "select pg_wal_replay_resume()");
  standbyServer.CatchUp();
  const std::vector<std::string> after = SameAnswersOnBoth(primary, standby);
  for (std::size_t i = 0; i < after.size(); ++i)
    EXPECT_NE(after[i], before[i]) << "the new movements changed nothing in " << Described(kRequests[i]);
}

}  // namespace

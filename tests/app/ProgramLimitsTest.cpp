// The program as a web server runs it, one CGI process per request, under
// the limits of its settings: the time limits of connecting, of one
// statement and of the whole request, and the number of reports that may run
// at once. Every run is bounded generously (its limits plus 30 s); a run
// that does not end by then is killed and fails the test.
#include "app/ops/WorkSlots.h"
#include "db/OdbcConnection.h"
#include "db/OdbcCursor.h"
#include "reports/ReportFixture.h"
#include "support/ChildProcess.h"
#include "support/PostgresTestServer.h"
#include "support/TemporaryFolder.h"
#include "support/TestEngines.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kMargin = 30s;
const char kQuery[] = "desde=20180101&hasta=20180331&meses=1&depo=10";

// Runs the program on the tonnage report of kQuery from the database behind
// `login`, with `settings` ("NAME=value") over those of the test: the
// login's data source, user and password, and a slot folder of its own
// under `folder`.
ProgramRun Serve(const sandbox::DatabaseLogin& login, const fs::path& folder,
                 const std::vector<std::string>& settings, std::chrono::seconds limit) {
  std::map<std::string, std::string> values = {
      {"SERVER_PROTOCOL", "HTTP/1.1"},
      {"REQUEST_METHOD", "GET"},
      {"PATH_INFO", "/T"},
      {"QUERY_STRING", kQuery},
      {"WSXML_DSN", login.dataSource},
      {"WSXML_USER", login.user},
      {"WSXML_PASSWORD", login.password},
      {"WSXML_SLOT_DIR", (folder / "slots").string()},
  };
  for (const std::string& setting : settings) {
    const std::size_t equals = setting.find('=');
    values[setting.substr(0, equals)] = setting.substr(equals + 1);
  }
  std::vector<std::string> environment;
  for (const auto& [name, value] : values) environment.push_back(name + "=" + value);
  return RunProgram(WSXML_PROGRAM, environment, limit);
}

std::string StatusLine(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

// The checks every failed run shares: it ended, answered `status` with a
// page holding `says`, and left one line in the error log that holds the
// first of them, and the password in neither.
void ExpectFailure(const ProgramRun& run, const std::string& status, const std::vector<std::string>& says,
                   const std::string& password, const std::string& rule) {
  ASSERT_TRUE(run.ended) << rule << ": the program did not end within its limits plus " << kMargin.count()
                         << " s; it wrote: " << run.out << run.err;
  EXPECT_EQ(StatusLine(run.out), "Status: " + status) << rule << ": " << run.out;
  for (const std::string& text : says) EXPECT_NE(run.out.find(text), std::string::npos) << rule << ": " << run.out;
  const std::string logged = " wsxmldorvik: " + status.substr(0, 3) + " service error: GET /T?" + kQuery + ": ";
  EXPECT_NE(run.err.find(logged), std::string::npos) << rule << ": " << run.err;
  EXPECT_NE(run.err.find(says.front()), std::string::npos) << rule << ": " << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << rule << ": one line: " << run.err;
  if (!password.empty()) {
    EXPECT_EQ((run.out + run.err).find(password), std::string::npos) << rule;
  }
}

// How a second session holds the lock that the program's statements then
// wait for: on SQLite a writer's lock on the whole database, on PostgreSQL
// the strongest lock on the tables the reports read. SQLite's driver waits
// for the lock while it connects too, for as long as the login limit
// allows; PostgreSQL's log-in is not the subject and has time to spare.
struct LockHold {
  std::function<void(const std::shared_ptr<OdbcConnection>&)> hold;
  std::function<void(const std::shared_ptr<OdbcConnection>&)> release;
  const char* driverSays;
  int loginTimeout;
};

const std::map<std::string, LockHold>& LockHolds() {
  static const std::map<std::string, LockHold> holds = {
      {"SQLite",
       {[](const std::shared_ptr<OdbcConnection>& c) { OdbcCursor(c).Execute("BEGIN EXCLUSIVE"); },
        [](const std::shared_ptr<OdbcConnection>& c) { OdbcCursor(c).Execute("ROLLBACK"); }, "database is locked",
        2}},
      {"PostgreSQL",
       {[](const std::shared_ptr<OdbcConnection>& c) {
          c->SetAutoCommit(false);
          OdbcCursor(c).Execute(
              "LOCK TABLE aduanas, depositos, Fila_Movimiento, Fila_Contenedor, toneladasidx, SaldosInicialesCalc "
              "IN ACCESS EXCLUSIVE MODE");
        },
        [](const std::shared_ptr<OdbcConnection>& c) { c->Rollback(); }, "57014", 60}},
  };
  return holds;
}

// The lock of LockHolds for the engine, held from construction to
// destruction by a connection of its own.
class HeldLock {
public:
  HeldLock(const sandbox::DatabaseLogin& login, const LockHold& hold) : hold_(hold) {
    connection_->Open(login.dataSource, login.user, login.password);
    hold_.hold(connection_);
  }
  ~HeldLock() {
    try {
      hold_.release(connection_);
    } catch (const std::exception&) {
      // Closing the connection releases it all the same.
    }
  }

private:
  const LockHold& hold_;
  std::shared_ptr<OdbcConnection> connection_ = std::make_shared<OdbcConnection>();
};

class ProgramLockWaitTest : public testing::TestWithParam<TestEngine> {};

TEST_P(ProgramLockWaitTest, AStatementWaitingForAnotherSessionsLockStopsAtTheStatementTimeLimit) {
  const sandbox::DatabaseLogin login = GetParam().NewDatabase();
  Load(login, ReportFixture());
  const LockHold& hold = LockHolds().at(GetParam().name);
  const TemporaryFolder folder("wsxml-program-test");
  ProgramRun run;
  {
    const HeldLock lock(login, hold);
    run = Serve(login, folder.Path(),
                {"WSXML_LOGIN_TIMEOUT=" + std::to_string(hold.loginTimeout), "WSXML_STATEMENT_TIMEOUT=2",
                 "WSXML_REQUEST_TIMEOUT=600"},
                std::chrono::seconds(hold.loginTimeout) + 2s + kMargin);
  }
  ExpectFailure(run, "500 Internal Server Error",
                {"The statement did not finish within its time limit of 2 s", hold.driverSays}, login.password,
                GetParam().name);
  // Once the lock is gone the same request is answered.
  EXPECT_EQ(StatusLine(Serve(login, folder.Path(), {}, kMargin).out), "Status: 200 OK");
}

INSTANTIATE_TEST_SUITE_P(Engines, ProgramLockWaitTest, testing::ValuesIn(TestEngines()), TestEngineName);

struct FrozenServerCase {
  const char* rule;
  std::vector<std::string> settings;
  std::chrono::seconds limits;
  std::vector<std::string> says;
};

TEST(ProgramOnAFrozenServer, PostgreSQLStoppedWithSigstopIsGivenUpAtTheTimeLimits) {
  PrivatePostgresServer server;
  const PostgresTestServer& pg = server.Details();
  const sandbox::DatabaseLogin login{sandbox::NewDataSource({"Driver=PostgreSQL Unicode", "Servername=" + pg.host,
                                                             "Port=" + pg.port, "Database=postgres",
                                                             "SSLmode=disable"}),
                                     pg.user, pg.password};
  const FrozenServerCase cases[] = {
      {"the request's deadline answers though the driver never returns",
       {"WSXML_LOGIN_TIMEOUT=600", "WSXML_REQUEST_TIMEOUT=3"},
       3s,
       {"The request did not finish within its time limit of 3 s", "WSXML_REQUEST_TIMEOUT"}},
      {"the login time limit ends the wait for the server",
       {"WSXML_LOGIN_TIMEOUT=2", "WSXML_REQUEST_TIMEOUT=600"},
       2s,
       {"No connection to the database", "within its time limit of 2 s"}},
  };
  const TemporaryFolder folder("wsxml-program-test");
  server.Freeze();
  for (const FrozenServerCase& c : cases)
    ExpectFailure(Serve(login, folder.Path(), c.settings, c.limits + kMargin), "500 Internal Server Error", c.says,
                  login.password, c.rule);
}

class ProgramPlacesTest : public testing::Test {
protected:
  void SetUp() override {
    login_ = {sandbox::NewSqliteDataSource(), "", ""};
    Load(login_, ReportFixture());
  }

  sandbox::DatabaseLogin login_;
  TemporaryFolder folder_{"wsxml-program-test"};
};

TEST_F(ProgramPlacesTest, WithEveryPlaceTakenARequestIsRefusedAtOnceAndServedOnceOneIsFree) {
  const std::string slots = (folder_.Path() / "places").string();
  const std::vector<std::string> settings = {"WSXML_MAX_CONCURRENT=1", "WSXML_SLOT_DIR=" + slots};
  std::optional<TWorkSlot> held = TakeWorkSlot(slots, 1);
  ASSERT_TRUE(held);
  const ProgramRun refused = Serve(login_, folder_.Path(), settings, kMargin);
  ExpectFailure(refused, "503 Service Unavailable", {"WSXML_MAX_CONCURRENT", "<h1>Service Unavailable</h1>"}, "",
                "every place taken");
  EXPECT_NE(refused.out.find("\r\nRetry-After: 5\r\n"), std::string::npos) << refused.out;

  held.reset();
  EXPECT_EQ(StatusLine(Serve(login_, folder_.Path(), settings, kMargin).out), "Status: 200 OK");
}

TEST_F(ProgramPlacesTest, ASlotFolderThatIsASymbolicLinkIsRefused) {
  const fs::path target = folder_.Path() / "elsewhere";
  const fs::path link = folder_.Path() / "slots-link";
  fs::create_directory(target);
  fs::create_directory_symlink(target, link);
  const ProgramRun run = Serve(login_, folder_.Path(), {"WSXML_SLOT_DIR=" + link.string()}, kMargin);
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.out.rfind("Status: 500 The slot folder \"" + link.string() + "\" is a symbolic link", 0), 0u)
      << run.out;
  EXPECT_NE(run.out.find("WSXML_SLOT_DIR"), std::string::npos) << run.out;
  EXPECT_TRUE(fs::is_empty(target)) << "nothing was made where the link points";
}

}  // namespace

// The program as a persistent FastCGI process: started on a listening
// socket, as a web server's spawner starts it, it answers request after
// request. Requests are sent by libfcgi's cgi-fcgi, which passes its
// environment as the request's parameters. Every run is bounded generously;
// one that does not end by then is killed and fails the test.
#include "app/ops/WorkSlots.h"
#include "db/OdbcConnection.h"
#include "db/OdbcCursor.h"
#include "reports/ReportFixture.h"
#include "support/ChildProcess.h"
#include "support/PostgresTestServer.h"
#include "support/TemporaryFolder.h"
#include "support/TestEngines.h"
#include "support/TestPasswords.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kLimit = 60s;
const char kCgiFcgi[] = "/usr/bin/cgi-fcgi";
const char kSmallReport[] = "desde=20180101&hasta=20180331&meses=1&depo=10";

// The CGI variables of a GET request for PATH_INFO `path` and `query`.
std::vector<std::string> CgiRequest(const std::string& path, const std::string& query) {
  return {"SERVER_PROTOCOL=HTTP/1.1", "REQUEST_METHOD=GET", "GATEWAY_INTERFACE=CGI/1.1", "PATH_INFO=" + path,
          "QUERY_STRING=" + query};
}

std::vector<std::string> Joined(std::vector<std::string> first, const std::vector<std::string>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// The settings that lead the program to the database behind `login`.
std::vector<std::string> LoginSettings(const sandbox::DatabaseLogin& login) {
  return {"WSXML_DSN=" + login.dataSource, "WSXML_USER=" + login.user, "WSXML_PASSWORD=" + login.password};
}

std::string StatusLine(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

// An answer with what differs between two runs of one request masked: the
// statements' elapsed times (and so the length they give the body), and the
// time stamps of the error log.
std::string Masked(const std::string& text) {
  std::istringstream in(text);
  std::string out;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("<Query", 0) == 0) line = "<Query/>";
    if (line.rfind("Content-Length: ", 0) == 0) line = "Content-Length: *";
    const std::size_t logged = line.find(" wsxmldorvik: ");
    if (logged != std::string::npos) line = "*" + line.substr(logged);
    out += line + "\n";
  }
  return out;
}

// The body of an answer, after the empty line that ends its header.
std::string Body(const std::string& answer) {
  const std::size_t end = answer.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

void ExpectLengthOfBody(const std::string& answer, const std::string& rule) {
  const std::string header = "\r\nContent-Length: " + std::to_string(Body(answer).size()) + "\r\n";
  EXPECT_NE(answer.find(header), std::string::npos) << rule << ": " << answer.substr(0, 300);
}

// Whether a process ended by itself within kLimit; fills its wait status.
bool Ended(int pid, int& status) {
  const auto deadline = std::chrono::steady_clock::now() + kLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(pid, &status, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// FastCGI processes of the program (one unless said), sharing one listening
// unix socket in a folder of their own, as a web server's spawner or
// systemd's socket starts them, with `settings` and a slot folder of their
// own over the test's environment. Each writes its standard output and
// error to "output" (the first) or "output-N". Killed, with the folder
// removed, at the end.
class FastCgiProcess {
public:
  explicit FastCgiProcess(const std::vector<std::string>& settings, int processes = 1) {
    std::string pattern = (fs::temp_directory_path() / "wsxml-fastcgi-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary folder");
    folder_ = pattern;
    settings_ = Joined(settings, {"WSXML_SLOT_DIR=" + (folder_ / "slots").string()});
    socket_ = (folder_ / "socket").string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socket_.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long: " + socket_);
    std::strcpy(address.sun_path, socket_.c_str());
    const int listening = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listening < 0 || bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(listening, 16) != 0)
      throw std::runtime_error("cannot listen on " + socket_);
    for (int k = 0; k < processes; ++k)
      pids_.push_back(StartProgram(WSXML_PROGRAM, settings_, listening,
                                   (folder_ / (k == 0 ? "output" : "output-" + std::to_string(k))).string()));
    close(listening);
  }
  ~FastCgiProcess() {
    for (const int pid : pids_)
      if (pid > 0) {
        kill(-pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  FastCgiProcess(const FastCgiProcess&) = delete;
  FastCgiProcess& operator=(const FastCgiProcess&) = delete;

  // Sends one request of these CGI variables; `out` is the answer and
  // `err` the request's error stream.
  ProgramRun Request(const std::vector<std::string>& variables) const {
    return RunProgramWithArguments(kCgiFcgi, {"-bind", "-connect", socket_}, variables, kLimit);
  }

  // Starts sending a request in the background; answers the process id of
  // the client (cgi-fcgi), whose answer goes to the file `answer`.
  int StartRequest(const std::vector<std::string>& variables, const std::string& answer) const {
    const int none = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int pid = StartProgram(kCgiFcgi, variables, none, answer, {"-bind", "-connect", socket_});
    close(none);
    return pid;
  }

  // To the first process.
  void Signal(int signal) const { kill(pids_.front(), signal); }
  // Answers the exit status once the first process ended, or -1 when it
  // did not end within kLimit.
  int ExitCode() {
    int status = 0;
    if (!Ended(pids_.front(), status)) return -1;
    pids_.front() = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // Whether every process still runs.
  bool Running() const {
    for (const int pid : pids_)
      if (pid <= 0 || waitpid(pid, nullptr, WNOHANG) != 0) return false;
    return true;
  }
  const std::vector<int>& Pids() const { return pids_; }
  fs::path Folder() const { return folder_; }
  const std::string& Socket() const { return socket_; }
  // The process's settings: those of a CGI run of its requests.
  const std::vector<std::string>& Settings() const { return settings_; }

private:
  fs::path folder_;
  std::vector<std::string> settings_;
  std::string socket_;
  std::vector<int> pids_;
};

std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The file status flags of the listening socket as `pid` holds it
// (/proc/PID/fdinfo/0, octal); -1 when they cannot be read.
long SocketFlags(int pid) {
  std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/0");
  std::string name;
  std::string value;
  while (info >> name >> value)
    if (name == "flags:") return std::stol(value, nullptr, 8);
  return -1;
}

// Waits until `text` is in one of the files `paths` (kLimit at most).
bool Appears(const std::vector<fs::path>& paths, const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + kLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    for (const fs::path& path : paths)
      if (FileText(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// The value of one series (its name and labels, as written) in a metrics
// answer; -1 when the answer has no such line.
long long Series(const std::string& answer, const std::string& series) {
  std::istringstream in(Body(answer));
  for (std::string line; std::getline(in, line);)
    if (line.rfind(series + " ", 0) == 0) return std::stoll(line.substr(series.size() + 1));
  return -1;
}

// The settings of a process that answers the status paths, on the SQLite
// data source `dataSource`, with a password set (which SQLite ignores).
std::vector<std::string> StatusPathSettings(const std::string& dataSource) {
  return {"WSXML_DSN=" + dataSource, "WSXML_PASSWORD=" + std::string(kTestPassword), "WSXML_STATUS_PATHS=on"};
}

struct EquivalenceCase {
  const char* rule;
  const char* path;
  const char* query;
};

// Both reports over several ranges and options, and error answers.
const EquivalenceCase kCases[] = {
    {"tonnage, one deposit, by month", "/T", kSmallReport},
    {"tonnage, every deposit, by quarter", "/T", "desde=20180101&hasta=20181231&meses=3"},
    {"tonnage of an enclosure's deposits", "/t", "desde=20180101&hasta=20180630&meses=2&aduana=1"},
    {"containers, every deposit, by month", "/C", "desde=20180101&hasta=20180331&meses=1"},
    {"containers in TEUs, port deposits only", "/c", "desde=20180101&hasta=20180630&meses=6&teus=S&IP=S"},
    {"an unknown path gives the tonnage report", "/X", kSmallReport},
    {"a bad parameter", "/T", "desde=20180101&hasta=20180331&meses=0"},
    {"a bad date", "/C", "desde=2018&hasta=20180331&meses=1"},
    {"an unknown deposit", "/T", "desde=20180101&hasta=20180331&meses=1&depo=999"},
};

// Sends every case to one FastCGI process and runs each as a CGI process
// too: the answers and the error-log lines are equal but for the masked
// times, and the FastCGI answer's length is its body's. `between` runs
// after the first half of the cases; the metrics count `retries` requests
// answered once more on a new connection.
void ExpectAnswersOfCgiRuns(const sandbox::DatabaseLogin& login, const std::function<void()>& between,
                            long long retries) {
  FastCgiProcess process(Joined(LoginSettings(login), {"WSXML_STATUS_PATHS=on"}));
  const ProgramRun before = process.Request(CgiRequest("/metrics", ""));
  const std::size_t half = std::size(kCases) / 2;
  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    if (i == half) between();
    const EquivalenceCase& c = kCases[i];
    const std::vector<std::string> request = CgiRequest(c.path, c.query);
    const ProgramRun fastCgi = process.Request(request);
    const ProgramRun cgi = RunProgram(WSXML_PROGRAM, Joined(process.Settings(), request), kLimit);
    ASSERT_TRUE(fastCgi.ended && cgi.ended) << c.rule;
    EXPECT_EQ(Masked(fastCgi.out), Masked(cgi.out)) << c.rule;
    EXPECT_EQ(Masked(fastCgi.err), Masked(cgi.err)) << c.rule;
    ExpectLengthOfBody(fastCgi.out, c.rule);
  }
  EXPECT_TRUE(process.Running());
  const ProgramRun after = process.Request(CgiRequest("/metrics", ""));
  ASSERT_GE(Series(before.out, "wsxmldorvik_retries_total"), 0) << before.out;
  EXPECT_EQ(Series(after.out, "wsxmldorvik_retries_total") - Series(before.out, "wsxmldorvik_retries_total"), retries)
      << before.out << after.out;
}

TEST(FastCgiAnswers, SQLiteRequestsThroughOneProcessEqualSeparateCgiRuns) {
  const sandbox::DatabaseLogin login{sandbox::NewSqliteDataSource(), "", ""};
  Load(login, ReportFixture());
  ExpectAnswersOfCgiRuns(login, [] {}, 0);
}

// The data source of a new database "dorvik" on `server`.
sandbox::DatabaseLogin NewDatabaseOn(const PostgresTestServer& server) {
  const std::vector<std::string> lines = {"Driver=PostgreSQL Unicode", "Servername=" + server.host,
                                          "Port=" + server.port, "SSLmode=disable"};
  const sandbox::DatabaseLogin maintenance{sandbox::NewDataSource(Joined(lines, {"Database=postgres"})), server.user,
                                           server.password};
  Load(maintenance, {"create database dorvik template template0 encoding 'UTF8' lc_collate 'C' lc_ctype 'C'"});
  return {sandbox::NewDataSource(Joined(lines, {"Database=dorvik"})), server.user, server.password};
}

// A PostgreSQL server of the test's own, with the report fixture in a
// database of its own.
struct PrivateReportDatabase {
  PrivateReportDatabase() : login(NewDatabaseOn(server.Details())) { Load(login, ReportFixture()); }
  PrivatePostgresServer server;
  sandbox::DatabaseLogin login;
};

TEST(FastCgiAnswers, PostgreSQLRequestsEqualCgiRunsAndTheKeptConnectionIsOpenedAgainAfterAServerRestart) {
  PrivateReportDatabase database;
  ExpectAnswersOfCgiRuns(database.login, [&database] { database.server.Restart(); }, 1);
}

// A session that holds the strongest lock on the report tables, so that
// the program's first statement waits; released when destroyed.
class TablesLocked {
public:
  explicit TablesLocked(const sandbox::DatabaseLogin& login) {
    connection_->Open(login.dataSource, login.user, login.password);
    connection_->SetAutoCommit(false);
    OdbcCursor(connection_).Execute(
        "LOCK TABLE aduanas, depositos, Fila_Movimiento, Fila_Contenedor, toneladasidx, SaldosInicialesCalc "
        "IN ACCESS EXCLUSIVE MODE");
  }
  ~TablesLocked() { Release(); }
  void Release() {
    if (connection_->IsOpen()) connection_->Close();
  }

  // Waits until another session waits for the lock, or until none does
  // (kLimit at most); answers whether that came.
  bool SomeoneWaits() const { return Waiting(true); }
  bool NoOneWaits() const { return Waiting(false); }
  void Watch(const sandbox::DatabaseLogin& login) { watcher_->Open(login.dataSource, login.user, login.password); }

private:
  bool Waiting(bool someone) const {
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    while (std::chrono::steady_clock::now() < deadline) {
      OdbcCursor waiting(watcher_);
      waiting.Open("select count(*) from pg_locks where not granted");
      if ((waiting.Cell(0).integer > 0) == someone) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  std::shared_ptr<OdbcConnection> connection_ = std::make_shared<OdbcConnection>();
  std::shared_ptr<OdbcConnection> watcher_ = std::make_shared<OdbcConnection>();
};

class FastCgiOnPostgreSQL : public testing::Test {
protected:
  PrivateReportDatabase database_;
};

// The answer of a request that is at work (waiting for a lock) when the
// process gets `signal`.
std::string AnswerOfTheRequestAtWorkWhenSignalled(const FastCgiProcess& process, const sandbox::DatabaseLogin& login,
                                                  int signal) {
  const fs::path answer = process.Folder() / "answer";
  TablesLocked lock(login);
  lock.Watch(login);
  const int client = process.StartRequest(CgiRequest("/T", kSmallReport), answer.string());
  EXPECT_TRUE(lock.SomeoneWaits());
  process.Signal(signal);
  lock.Release();
  int status = 0;
  EXPECT_TRUE(Ended(client, status));
  return FileText(answer);
}

TEST_F(FastCgiOnPostgreSQL, SigtermLetsTheRequestAtWorkFinishThenTheProcessEndsWithZero) {
  FastCgiProcess process(LoginSettings(database_.login));
  const std::string answer = AnswerOfTheRequestAtWorkWhenSignalled(process, database_.login, SIGTERM);
  EXPECT_EQ(StatusLine(answer), "Status: 200 OK") << answer;
  ExpectLengthOfBody(answer, "the request at work when SIGTERM came");
  EXPECT_EQ(process.ExitCode(), 0);
}

TEST_F(FastCgiOnPostgreSQL, SighupReadsTheSettingsAgainWithoutDroppingTheRequestAtWork) {
  FastCgiProcess process(LoginSettings(database_.login));
  const std::string answer = AnswerOfTheRequestAtWorkWhenSignalled(process, database_.login, SIGHUP);
  EXPECT_EQ(StatusLine(answer), "Status: 200 OK") << answer;
  process.Signal(SIGHUP);
  const ProgramRun next = process.Request(CgiRequest("/C", kSmallReport));
  ASSERT_TRUE(next.ended);
  EXPECT_EQ(StatusLine(next.out), "Status: 200 OK") << next.out << next.err;
  EXPECT_TRUE(process.Running());
}

TEST_F(FastCgiOnPostgreSQL, AClientGoneMidAnswerCostsOnlyThatAnswer) {
  FastCgiProcess process(LoginSettings(database_.login));
  {
    TablesLocked lock(database_.login);
    lock.Watch(database_.login);
    const int client = process.StartRequest(CgiRequest("/T", kSmallReport), (process.Folder() / "gone").string());
    ASSERT_TRUE(lock.SomeoneWaits());
    kill(-client, SIGKILL);
    waitpid(client, nullptr, 0);
  }
  const ProgramRun next = process.Request(CgiRequest("/T", kSmallReport));
  ASSERT_TRUE(next.ended);
  EXPECT_EQ(StatusLine(next.out), "Status: 200 OK") << next.out << next.err;
  EXPECT_TRUE(process.Running());
}

TEST_F(FastCgiOnPostgreSQL, AtTheDeadlineTheRequestGetsTheDeadlinesAnswerAndTheNextOneIsServed) {
  // The limit leaves the requests that are not held up room to finish on a
  // slow build (the sanitizers) and a busy machine.
  FastCgiProcess process(Joined(LoginSettings(database_.login),
                                {"WSXML_REQUEST_TIMEOUT=10", "WSXML_STATEMENT_TIMEOUT=600", "WSXML_STATUS_PATHS=on"}));
  // Opens the connection the process keeps.
  ASSERT_EQ(StatusLine(process.Request(CgiRequest("/T", kSmallReport)).out), "Status: 200 OK");
  const ProgramRun before = process.Request(CgiRequest("/metrics", ""));
  ProgramRun late;
  ProgramRun cgiLate;
  {
    TablesLocked lock(database_.login);
    lock.Watch(database_.login);
    late = process.Request(CgiRequest("/T", kSmallReport));
    // Its statement was stopped, not left waiting for its own limit.
    EXPECT_TRUE(lock.NoOneWaits());
    cgiLate = RunProgram(WSXML_PROGRAM, Joined(process.Settings(), CgiRequest("/T", kSmallReport)), kLimit);
    // The CGI process cancelled its statement before it ended, rather than
    // leave the server to run it to the statement limit.
    EXPECT_TRUE(lock.NoOneWaits());
  }
  ASSERT_TRUE(late.ended && cgiLate.ended);
  EXPECT_NE(late.out.find("The request did not finish within its time limit of 10 s"), std::string::npos) << late.out;
  EXPECT_EQ(Masked(late.out), Masked(cgiLate.out));
  EXPECT_EQ(Masked(late.err), Masked(cgiLate.err));
  const ProgramRun next = process.Request(CgiRequest("/T", kSmallReport));
  ASSERT_TRUE(next.ended);
  EXPECT_EQ(StatusLine(next.out), "Status: 200 OK") << next.out << next.err;
  // Counted by both modes, in the metrics they share.
  const ProgramRun after = process.Request(CgiRequest("/metrics", ""));
  const std::string deadlines = "wsxmldorvik_deadline_expired_total";
  EXPECT_EQ(Series(after.out, deadlines) - Series(before.out, deadlines), 2) << before.out << after.out;
}

// A health probe of a frozen server is answered at the login limit, in both
// modes, by the request's time limit, and the process is ready again when
// the server is.
TEST_F(FastCgiOnPostgreSQL, ReadyOnAFrozenServerIsAnsweredNotReadyWithinTheLoginLimit) {
  const std::vector<std::string> settings =
      Joined(LoginSettings(database_.login), {"WSXML_STATUS_PATHS=on", "WSXML_LOGIN_TIMEOUT=5"});
  FastCgiProcess process(settings);
  ASSERT_EQ(StatusLine(process.Request(CgiRequest("/ready", "")).out), "Status: 200 OK");
  database_.server.FreezeAll();
  const ProgramRun persistent = process.Request(CgiRequest("/ready", ""));
  const ProgramRun cgi = RunProgram(WSXML_PROGRAM, Joined(process.Settings(), CgiRequest("/ready", "")), kLimit);
  database_.server.Thaw();
  for (const ProgramRun* run : {&persistent, &cgi}) {
    ASSERT_TRUE(run->ended);
    EXPECT_EQ(StatusLine(run->out), "Status: 503 Service Unavailable") << run->out;
    EXPECT_EQ(Body(run->out), "not ready\n");
  }
  EXPECT_NE(persistent.err.find("Not ready: the database did not answer within 5 s"), std::string::npos)
      << persistent.err;
  const ProgramRun ready = process.Request(CgiRequest("/ready", ""));
  EXPECT_EQ(StatusLine(ready.out), "Status: 200 OK") << ready.out << ready.err;
  EXPECT_TRUE(process.Running());
}

TEST_F(FastCgiOnPostgreSQL, APasswordRotatedInItsFileIsReadAgainWhenTheLoginIsRefused) {
  const std::string role = "wsxml_rotating";
  Load(database_.login, {"create role " + role + " login password '" + kTestPassword + "'",
                         "grant select on aduanas, depositos, Fila_Movimiento, Fila_Contenedor, toneladasidx, "
                         "SaldosInicialesCalc to " + role});
  const fs::path passwordFile = fs::path(database_.server.Folder()) / "rotated-password";
  const auto writePassword = [&passwordFile](const std::string& password) {
    std::ofstream(passwordFile, std::ios::trunc) << password << "\n";
  };
  writePassword(kTestPassword);
  FastCgiProcess process(
      {"WSXML_DSN=" + database_.login.dataSource, "WSXML_USER=" + role, "WSXML_PASSWORD_FILE=" + passwordFile.string()});
  ASSERT_EQ(StatusLine(process.Request(CgiRequest("/T", kSmallReport)).out), "Status: 200 OK");
  Load(database_.login, {"alter role " + role + " password '" + kWrongTestPassword + "'"});
  writePassword(kWrongTestPassword);
  // Ends the session the process keeps, as a server's restart does.
  database_.server.Restart();
  const ProgramRun rotated = process.Request(CgiRequest("/T", kSmallReport));
  ASSERT_TRUE(rotated.ended);
  EXPECT_EQ(StatusLine(rotated.out), "Status: 200 OK") << rotated.out << rotated.err;
  EXPECT_EQ(StatusLine(process.Request(CgiRequest("/C", kSmallReport)).out), "Status: 200 OK");
}

// Two processes on one socket, as a pool runs them; a SQLite writer holds
// its lock, which the driver's wait ignores the cancel for, so the request
// of one process does not come back from its deadline.
TEST(FastCgiStuckRequest, AProcessWhoseRequestDoesNotComeBackStartsAfreshAndThePoolServesOn) {
  const sandbox::DatabaseLogin login{sandbox::NewSqliteDataSource(), "", ""};
  Load(login, ReportFixture());
  FastCgiProcess pool(Joined(LoginSettings(login), {"WSXML_REQUEST_TIMEOUT=2", "WSXML_STATEMENT_TIMEOUT=600"}), 2);
  // Opens the connections the processes keep: the driver waits for a lock
  // while it connects too.
  for (int k = 0; k < 4; ++k) ASSERT_EQ(StatusLine(pool.Request(CgiRequest("/T", kSmallReport)).out), "Status: 200 OK");
  const std::vector<long> flagsBefore = {SocketFlags(pool.Pids()[0]), SocketFlags(pool.Pids()[1])};
  EXPECT_EQ(flagsBefore[0] & O_NONBLOCK, 0);
  auto writer = std::make_shared<OdbcConnection>();
  writer->Open(login.dataSource, login.user, login.password);
  OdbcCursor(writer).Execute("BEGIN EXCLUSIVE");
  const fs::path stuck = pool.Folder() / "stuck";
  const int stuckClient = pool.StartRequest(CgiRequest("/T", kSmallReport), stuck.string());
  int status = 0;
  ASSERT_TRUE(Ended(stuckClient, status));
  const std::string stuckAnswer = FileText(stuck);
  EXPECT_NE(stuckAnswer.find("The request did not finish within its time limit of 2 s"), std::string::npos)
      << stuckAnswer;
  // The deadline's answer is whole at the deadline, not held until the
  // process gives up on the request.
  const std::string restarted = " wsxmldorvik: starts afresh, pid ";
  const std::vector<fs::path> outputs = {pool.Folder() / "output", pool.Folder() / "output-1"};
  for (const fs::path& output : outputs) EXPECT_EQ(FileText(output).find(restarted), std::string::npos);
  EXPECT_TRUE(Appears(outputs, restarted));
  OdbcCursor(writer).Execute("ROLLBACK");
  // The same processes serve on; the socket is as they got it.
  for (int k = 0; k < 4; ++k) {
    const ProgramRun after = pool.Request(CgiRequest(k % 2 ? "/C" : "/T", kSmallReport));
    ASSERT_TRUE(after.ended);
    EXPECT_EQ(StatusLine(after.out), "Status: 200 OK") << after.out << after.err;
  }
  EXPECT_TRUE(pool.Running());
  EXPECT_EQ(SocketFlags(pool.Pids()[0]), flagsBefore[0]);
  EXPECT_EQ(SocketFlags(pool.Pids()[1]), flagsBefore[1]);
  for (const int pid : pool.Pids())
    EXPECT_EQ(FileText("/proc/" + std::to_string(pid) + "/comm"), "wsxmldorvik\n") << "the name ps and pgrep see";
}

// Only the web server's own parameter says when it received the request: a
// client's header (X-Request-Start, or X_Request_Start, which lighttpd also
// turns into HTTP_X_REQUEST_START) changes nothing.
TEST(FastCgiQueue, ARequestThatWaitedInTheWebServersQueuePastTheLimitIsRefusedAtOnce) {
  const sandbox::DatabaseLogin login{sandbox::NewSqliteDataSource(), "", ""};
  Load(login, ReportFixture());
  FastCgiProcess process(Joined(LoginSettings(login), {"WSXML_QUEUE_TIMEOUT=5"}));
  const auto received = [](const std::string& parameter, std::chrono::seconds ago) {
    const auto at = std::chrono::system_clock::now() - ago;
    const auto micro = std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count();
    return parameter + "=t=" + std::to_string(micro);
  };
  const ProgramRun late =
      process.Request(Joined(CgiRequest("/T", kSmallReport), {received("WSXML_REQUEST_START", 30s)}));
  ASSERT_TRUE(late.ended);
  EXPECT_EQ(StatusLine(late.out), "Status: 503 Service Unavailable") << late.out;
  EXPECT_NE(late.out.find("Retry-After: "), std::string::npos) << late.out;
  EXPECT_NE(late.err.find("waited 30 s for a free process, longer than WSXML_QUEUE_TIMEOUT (5 s)"), std::string::npos)
      << late.err;
  const struct {
    std::vector<std::string> parameters;
    const char* rule;
  } answered[] = {
      {{received("WSXML_REQUEST_START", 1s)}, "a short wait"},
      {{received("HTTP_X_REQUEST_START", 30s)}, "a client's header alone"},
      {{received("HTTP_X_REQUEST_START", 30s), received("WSXML_REQUEST_START", 1s)}, "a client's header beside"},
  };
  for (const auto& c : answered) {
    const ProgramRun run = process.Request(Joined(CgiRequest("/T", kSmallReport), c.parameters));
    EXPECT_EQ(StatusLine(run.out), "Status: 200 OK") << c.rule << "\n" << run.out;
  }
}

// A client of the socket that sends the first bytes of a record's header and
// then nothing, holding its connection open.
TEST(FastCgiRecords, ASenderThatStopsMidwayThroughARecordIsDroppedAndTheNextRequestServed) {
  const sandbox::DatabaseLogin login{sandbox::NewSqliteDataSource(), "", ""};
  Load(login, ReportFixture());
  FastCgiProcess process(LoginSettings(login));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, process.Socket().c_str());
  const int half = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(connect(half, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(write(half, "\x01\x01\x00", 3), 3);
  const ProgramRun next = process.Request(CgiRequest("/T", kSmallReport));
  ASSERT_TRUE(next.ended) << "the process still waits for the rest of the record";
  EXPECT_EQ(StatusLine(next.out), "Status: 200 OK") << next.out << next.err;
  char byte = 0;
  EXPECT_EQ(recv(half, &byte, 1, MSG_DONTWAIT), 0) << "the process has closed the half-sent connection";
  close(half);
  EXPECT_TRUE(process.Running());
}

// An operator's script that sends SIGHUP in a loop costs the requests no
// more than one reading of the settings a second.
TEST(FastCgiSettings, SighupsInQuickSuccessionAreTakenAsOneASecond) {
  const sandbox::DatabaseLogin login{sandbox::NewSqliteDataSource(), "", ""};
  Load(login, ReportFixture());
  FastCgiProcess process(LoginSettings(login));
  ASSERT_EQ(StatusLine(process.Request(CgiRequest("/T", kSmallReport)).out), "Status: 200 OK");
  const auto began = std::chrono::steady_clock::now();
  std::thread hangUps([&process] {
    for (int k = 0; k < 200; ++k) {
      process.Signal(SIGHUP);
      std::this_thread::sleep_for(10ms);
    }
  });
  for (int k = 0; k < 10; ++k) {
    const ProgramRun run = process.Request(CgiRequest("/T", kSmallReport));
    EXPECT_EQ(StatusLine(run.out), "Status: 200 OK") << run.out << run.err;
  }
  hangUps.join();
  std::this_thread::sleep_for(1s);
  ASSERT_EQ(StatusLine(process.Request(CgiRequest("/T", kSmallReport)).out), "Status: 200 OK");
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - began);
  const std::string output = FileText(process.Folder() / "output");
  std::size_t readings = 0;
  for (std::size_t at = output.find("on SIGHUP"); at != std::string::npos; at = output.find("on SIGHUP", at + 1))
    ++readings;
  EXPECT_GE(readings, 1u) << "the last SIGHUP is taken before the request after it";
  EXPECT_LE(readings, static_cast<std::size_t>(seconds.count()) + 2) << output;
  EXPECT_TRUE(process.Running());
}

struct ParameterCase {
  const char* rule;
  std::vector<std::string> requestSettings;
  const char* status;
};

struct ProcessCases {
  std::vector<std::string> processSettings;
  std::vector<ParameterCase> requests;
};

TEST(FastCgiSettings, ARequestsParametersSetOnlyTheSettingsTheProcessNamesAndForThatRequestOnly) {
  const sandbox::DatabaseLogin login{sandbox::NewSqliteDataSource(), "", ""};
  Load(login, ReportFixture());
  const std::vector<std::string> found = LoginSettings(login);
  const std::vector<std::string> missing = {"WSXML_DSN=wsxml_no_such_source"};
  const std::string allowDsn = "WSXML_REQUEST_SETTINGS=WSXML_DSN";
  const ProcessCases table[] = {
      {Joined(missing, {allowDsn}),
       {{"the request names the data source", found, "Status: 200 OK"},
        {"the next request, naming none, has the process's", {}, "Status: 500 Internal Server Error"}}},
      {Joined(found, {allowDsn}),
       {{"the request names a missing data source", missing, "Status: 500 Internal Server Error"},
        {"the next request, naming none, has the process's", {}, "Status: 200 OK"}}},
      {found,
       {{"by default no parameter sets a setting", missing, "Status: 200 OK"},
        {"nor may it read a file as the password", {"WSXML_PASSWORD_FILE=/etc/shadow"}, "Status: 200 OK"}}},
      {Joined(found, {allowDsn}),
       {{"a setting the process does not name stays the process's", {"WSXML_MAX_PERIODS=1"}, "Status: 200 OK"}}},
      {Joined(found, {"WSXML_REQUEST_SETTINGS=WSXML_SLOT_DIR"}),
       {{"a setting no request may set fails the process's settings", {},
         "Status: 500 The setting WSXML_REQUEST_SETTINGS names \"WSXML_SLOT_DIR\", which a request may not set"}}},
  };
  for (const ProcessCases& group : table) {
    FastCgiProcess process(group.processSettings);
    for (const ParameterCase& c : group.requests) {
      const ProgramRun run = process.Request(Joined(CgiRequest("/T", kSmallReport), c.requestSettings));
      ASSERT_TRUE(run.ended) << c.rule;
      EXPECT_EQ(StatusLine(run.out).rfind(c.status, 0), 0u) << c.rule << ": " << run.out;
    }
  }
}

struct MetricsDelta {
  std::string series;
  long long added;
};

TEST(FastCgiStatusPaths, MetricsCountTheAnswersOfAProcessAndOfCgiRunsSharingItsSlotFolder) {
  const sandbox::DatabaseLogin login{sandbox::NewSqliteDataSource(), "", ""};
  Load(login, ReportFixture());
  FastCgiProcess process(StatusPathSettings(login.dataSource));
  const auto cgi = [&process](const std::string& path, const std::string& query,
                              const std::vector<std::string>& settings = {}) {
    return RunProgram(WSXML_PROGRAM, Joined(Joined(process.Settings(), settings), CgiRequest(path, query)), kLimit);
  };

  const ProgramRun before = process.Request(CgiRequest("/metrics", ""));
  ASSERT_EQ(StatusLine(before.out), "Status: 200 OK") << before.out << before.err;
  EXPECT_NE(before.out.find("\r\nContent-Type: text/plain; version=0.0.4\r\n"), std::string::npos) << before.out;
  ExpectLengthOfBody(before.out, "the metrics");

  const ProgramRun report = process.Request(CgiRequest("/T", kSmallReport));
  EXPECT_EQ(StatusLine(report.out), "Status: 200 OK") << report.err;
  const ProgramRun badParameter = cgi("/T", "desde=20180101&hasta=20180331&meses=0");
  EXPECT_EQ(StatusLine(badParameter.out), "Status: 500 Internal Server Error");
  EXPECT_NE(badParameter.err.find(" wsxmldorvik: 500 client error: GET /T?"), std::string::npos) << badParameter.err;
  std::optional<TWorkSlot> held = TakeWorkSlot((process.Folder() / "slots").string(), 1);
  ASSERT_TRUE(held);
  const ProgramRun refused = cgi("/T", kSmallReport, {"WSXML_MAX_CONCURRENT=1"});
  EXPECT_EQ(StatusLine(refused.out), "Status: 503 Service Unavailable");
  EXPECT_NE(refused.err.find(" wsxmldorvik: 503 service error: GET /T?"), std::string::npos) << refused.err;
  held.reset();

  const ProgramRun after = cgi("/metrics", "");
  ASSERT_EQ(StatusLine(after.out), "Status: 200 OK") << after.out << after.err;
  const long long bytes = static_cast<long long>(before.out.size() + report.out.size() + badParameter.out.size() +
                                                 refused.out.size());
  const MetricsDelta deltas[] = {
      {R"(wsxmldorvik_requests_total{report="T",status="2xx",failure="none"})", 1},
      {R"(wsxmldorvik_requests_total{report="T",status="5xx",failure="client"})", 1},
      {R"(wsxmldorvik_requests_total{report="T",status="5xx",failure="service"})", 1},
      {R"(wsxmldorvik_requests_total{report="C",status="2xx",failure="none"})", 0},
      {R"(wsxmldorvik_requests_total{report="metrics",status="2xx",failure="none"})", 1},
      {R"(wsxmldorvik_request_duration_seconds_count{report="T"})", 3},
      {R"(wsxmldorvik_request_duration_seconds_bucket{report="T",le="+Inf"})", 3},
      {R"(wsxmldorvik_refused_total{reason="busy"})", 1},
      {"wsxmldorvik_deadline_expired_total", 0},
      {"wsxmldorvik_connection_opens_total", 2},
      {"wsxmldorvik_connection_failures_total", 0},
      {"wsxmldorvik_answer_bytes_total", bytes},
  };
  for (const MetricsDelta& d : deltas) {
    ASSERT_GE(Series(before.out, d.series), 0) << d.series << ": " << before.out;
    EXPECT_EQ(Series(after.out, d.series) - Series(before.out, d.series), d.added) << d.series;
  }
  // The report read its deposit's rows; the refused and the failed request
  // none, which the CGI runs count on their own.
  EXPECT_GT(Series(after.out, "wsxmldorvik_rows_read_total"), Series(before.out, "wsxmldorvik_rows_read_total"));

  // The persistent process is the pool's one member, idle while it answers
  // /metrics; Prometheus's own checker accepts the whole text.
  const ProgramRun pool = process.Request(CgiRequest("/metrics", ""));
  EXPECT_EQ(Series(pool.out, R"(wsxmldorvik_processes{state="idle"})"), 1) << pool.out;
  EXPECT_EQ(Series(pool.out, R"(wsxmldorvik_processes{state="busy"})"), 0) << pool.out;
  const fs::path text = process.Folder() / "metrics.txt";
  std::ofstream(text) << Body(pool.out);
  const std::string check = "promtool check metrics < '" + text.string() + "' > '" + text.string() + ".log' 2>&1";
  EXPECT_EQ(std::system(check.c_str()), 0) << FileText(text.string() + ".log");

  process.Signal(SIGTERM);
  EXPECT_EQ(process.ExitCode(), 0);
  const std::string output = FileText(process.Folder() / "output");
  for (const char* said : {" wsxmldorvik: started: version ", " as a FastCGI process, pid ", "data source \"",
                           "password set by WSXML_PASSWORD;", "status paths on", " wsxmldorvik: stopped on SIGTERM"})
    EXPECT_NE(output.find(said), std::string::npos) << said << ": " << output;
  EXPECT_EQ(output.find(kTestPassword), std::string::npos) << "the process's lines never hold the password";
}

struct StatusPathCase {
  const char* rule;
  bool found;  // the data source exists
  bool on;     // WSXML_STATUS_PATHS
  const char* path;
  const char* status;
  const char* body;    // the start of the body
  const char* logged;  // in the request's error log, after its 503 line's start; empty: nothing
};

TEST(FastCgiStatusPaths, LiveAndReadyAnswerTheSameThroughAProcessAndACgiRun) {
  const sandbox::DatabaseLogin login{sandbox::NewSqliteDataSource(), "", ""};
  Load(login, ReportFixture());
  const StatusPathCase cases[] = {
      {"the process serves", true, true, "/live", "Status: 200 OK", "ok\n", ""},
      {"the data source answers", true, true, "/ready", "Status: 200 OK", "ok\n", ""},
      {"the process serves without its data source", false, true, "/live", "Status: 200 OK", "ok\n", ""},
      {"a data source that does not exist", false, true, "/ready", "Status: 503 Service Unavailable", "not ready\n",
       "Not ready: No connection to the data source \"wsxml_no_such_source\""},
      {"off, /live is the tonnage report", true, false, "/live", "Status: 200 OK", "<xml>", ""},
      {"off, /metrics is the tonnage report", true, false, "/metrics", "Status: 200 OK", "<xml>", ""},
  };
  for (const StatusPathCase& c : cases) {
    const std::vector<std::string> settings = {
        "WSXML_DSN=" + (c.found ? login.dataSource : std::string("wsxml_no_such_source")),
        std::string("WSXML_STATUS_PATHS=") + (c.on ? "on" : "off")};
    FastCgiProcess process(settings);
    // The status paths ignore the query; the tonnage report needs one.
    const std::vector<std::string> request = CgiRequest(c.path, kSmallReport);
    const ProgramRun runs[] = {process.Request(request),
                               RunProgram(WSXML_PROGRAM, Joined(process.Settings(), request), kLimit)};
    for (const ProgramRun& run : runs) {
      ASSERT_TRUE(run.ended) << c.rule;
      EXPECT_EQ(StatusLine(run.out), c.status) << c.rule << ": " << run.out << run.err;
      EXPECT_EQ(Body(run.out).rfind(c.body, 0), 0u) << c.rule << ": " << run.out;
      ExpectLengthOfBody(run.out, c.rule);
      if (*c.logged) {
        EXPECT_NE(run.err.find(" wsxmldorvik: 503 service error: GET /ready?"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.logged), std::string::npos) << c.rule << ": " << run.err;
      }
      else
        EXPECT_EQ(run.err, "") << c.rule;
    }
  }
}

TEST(FastCgiCatalogue, TheCatalogueAnswersTheSameThroughAProcessAndACgiRunAndOnlyWhenTurnedOn) {
  const sandbox::DatabaseLogin login{sandbox::NewSqliteDataSource(), "", ""};
  Load(login, ReportFixture());
  const struct {
    const char* rule;
    const char* setting;  // WSXML_CATALOGUE
    const char* path;
    const char* query;
    const char* body;  // the start of the body
  } cases[] = {
      {"on, the catalogue", "on", "/catalogo", "", "<catalogo>\r\n<Movimientos>\r\n<Reporte>T</Reporte>\r\n"},
      {"on, the reports as before", "on", "/T", kSmallReport, "<xml>\r\n"},
      {"off, the path is the tonnage report's", "off", "/catalogo", kSmallReport, "<xml>\r\n"},
  };
  for (const auto& c : cases) {
    FastCgiProcess process({"WSXML_DSN=" + login.dataSource, std::string("WSXML_CATALOGUE=") + c.setting});
    const std::vector<std::string> request = CgiRequest(c.path, c.query);
    const ProgramRun fastCgi = process.Request(request);
    const ProgramRun cgi = RunProgram(WSXML_PROGRAM, Joined(process.Settings(), request), kLimit);
    ASSERT_TRUE(fastCgi.ended && cgi.ended) << c.rule;
    EXPECT_EQ(StatusLine(fastCgi.out), "Status: 200 OK") << c.rule << ": " << fastCgi.out << fastCgi.err;
    EXPECT_EQ(Body(fastCgi.out).rfind(c.body, 0), 0u) << c.rule << ": " << fastCgi.out;
    EXPECT_EQ(Masked(fastCgi.out), Masked(cgi.out)) << c.rule;
    ExpectLengthOfBody(fastCgi.out, c.rule);
  }
}

// Through CGI runs alone: a FastCGI process would make the file at its start.
TEST(FastCgiStatusPaths, ACounterFileThatIsASymbolicLinkIsNotFollowedAndMetricsSaysWhy) {
  const sandbox::DatabaseLogin login{sandbox::NewSqliteDataSource(), "", ""};
  Load(login, ReportFixture());
  const TemporaryFolder folder("wsxml-fastcgi-test");
  const fs::path target = folder.Path() / "elsewhere";
  std::ofstream(target) << "kept";
  const fs::path slots = folder.Path() / "slots";
  fs::create_directory(slots);
  fs::permissions(slots, fs::perms::owner_all);
  fs::create_symlink(target, slots / "metrics");
  const std::vector<std::string> settings =
      Joined(StatusPathSettings(login.dataSource), {"WSXML_SLOT_DIR=" + slots.string()});
  const ProgramRun run = RunProgram(WSXML_PROGRAM, Joined(settings, CgiRequest("/metrics", "")), kLimit);
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(StatusLine(run.out), "Status: 503 Service Unavailable") << run.out;
  EXPECT_EQ(Body(run.out), "metrics unavailable\n");
  EXPECT_NE(run.err.find(" wsxmldorvik: 503 service error: GET /metrics: The metrics cannot be counted: "),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("is a symbolic link"), std::string::npos) << run.err;
  EXPECT_EQ(FileText(target), "kept");
  const ProgramRun report = RunProgram(WSXML_PROGRAM, Joined(settings, CgiRequest("/T", kSmallReport)), kLimit);
  EXPECT_EQ(StatusLine(report.out), "Status: 200 OK") << "the reports do not need the metrics: " << report.err;
}

// Whether `run`, started in `folder` with the largest core size allowed,
// dumped core when killed by SIGSEGV.
bool DumpsCore(const fs::path& folder, const std::function<int()>& start) {
  rlimit limit{};
  getrlimit(RLIMIT_CORE, &limit);
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_CORE, &limit);
  const int pid = start();
  std::this_thread::sleep_for(200ms);
  kill(pid, SIGSEGV);
  int status = 0;
  waitpid(pid, &status, 0);
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored))
    if (entry.is_regular_file() && entry.path().filename().string().rfind("core", 0) == 0)
      fs::remove(entry.path(), ignored);
  return WIFSIGNALED(status) && WCOREDUMP(status);
}

// Its memory holds the password: a process that dumps core would write it
// to the disk. A process of another program shows that this host dumps
// cores at all.
TEST(FastCgiSecrets, AProcessKilledBySignalLeavesNoCoreDump) {
  const TemporaryFolder folder("wsxml-core-test");
  const bool others = DumpsCore(folder.Path(), [&folder] {
    const int pid = fork();
    if (pid == 0) {
      if (chdir(folder.Path().c_str()) == 0) execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
      _exit(127);
    }
    return pid;
  });
  ASSERT_TRUE(others) << "this host writes no core dumps: the rule cannot be seen here";
  const sandbox::DatabaseLogin login{sandbox::NewSqliteDataSource(), "", ""};
  Load(login, ReportFixture());
  FastCgiProcess process(Joined(LoginSettings(login), {"WSXML_PASSWORD=" + std::string(kTestPassword)}));
  ASSERT_EQ(StatusLine(process.Request(CgiRequest("/T", kSmallReport)).out), "Status: 200 OK");
  EXPECT_FALSE(DumpsCore(fs::current_path(), [&process] { return process.Pids().front(); }));
}

}  // namespace

#pragma once

#include <string>
#include <vector>

// The PostgreSQL server of the test run, started by
// scripts/postgres-test-server.sh, which writes its connection details to
// connection.env in the folder that WSXML_TEST_POSTGRESQL names (ctest sets
// it for the tests labelled "postgresql").
struct PostgresTestServer {
  std::string host;
  std::string port;
  std::string user;
  std::string password;
};

// The server's details, read once. Raises std::runtime_error saying how to
// start the server when WSXML_TEST_POSTGRESQL is unset or its folder holds
// no complete connection.env.
const PostgresTestServer& TestPostgresServer();

// A PostgreSQL server of one test's own, for a test that disturbs its server
// (stops it with SIGSTOP) or needs one set up otherwise and so must not
// share the run's: started by the same script in a new temporary folder,
// stopped and removed when the object is destroyed. Its logs are then kept
// in a folder of the run's artifacts (TestArtifacts.h), for the password
// scan.
class PrivatePostgresServer {
public:
  // Raises std::runtime_error when the server does not start.
  PrivatePostgresServer();
  ~PrivatePostgresServer();
  PrivatePostgresServer(const PrivatePostgresServer&) = delete;
  PrivatePostgresServer& operator=(const PrivatePostgresServer&) = delete;

  const PostgresTestServer& Details() const { return details_; }
  // The folder the script keeps the server's connection.env in.
  const std::string& Folder() const { return folder_; }

  // Stops the server's main process with SIGSTOP: the kernel still accepts
  // connections, but nothing answers them; the sessions open already go on
  // (a cancel, which opens a connection of its own, never returns). Thaw,
  // and the destructor, continue it.
  void Freeze();
  // Stops every process of the server: the sessions open already stop too.
  void FreezeAll();
  void Thaw();
  // Stops the server, ending every session, and starts it again on the same
  // data and port. Raises std::runtime_error when it does not start.
  void Restart();

private:
  void ReadProcessId();

  std::string folder_;
  PostgresTestServer details_;
  long pid_ = 0;
  // The processes stopped, the main one first.
  std::vector<long> frozen_;
};

// A hot standby of a private server: a copy made with pg_basebackup that
// streams the server's write-ahead log over a replication connection,
// replays it, and answers read-only queries meanwhile; it has the server's
// databases and roles. Stopped and removed, its logs kept as the server's,
// when the object is destroyed. The server must outlive it.
class PrivatePostgresStandby {
public:
  // Raises std::runtime_error when the standby does not start.
  explicit PrivatePostgresStandby(const PrivatePostgresServer& primary);
  ~PrivatePostgresStandby();
  PrivatePostgresStandby(const PrivatePostgresStandby&) = delete;
  PrivatePostgresStandby& operator=(const PrivatePostgresStandby&) = delete;

  const PostgresTestServer& Details() const { return details_; }

  // Waits until the standby has replayed everything the primary committed
  // before the call. Raises std::runtime_error when it has not within a
  // minute.
  void CatchUp() const;

private:
  const PrivatePostgresServer& primary_;
  std::string folder_;
  PostgresTestServer details_;
};

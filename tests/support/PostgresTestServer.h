#pragma once

#include <string>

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
// (stops it with SIGSTOP) and so must not share the run's: started by the
// same script in a new temporary folder, stopped and removed when the object
// is destroyed.
class PrivatePostgresServer {
public:
  // Raises std::runtime_error when the server does not start.
  PrivatePostgresServer();
  ~PrivatePostgresServer();
  PrivatePostgresServer(const PrivatePostgresServer&) = delete;
  PrivatePostgresServer& operator=(const PrivatePostgresServer&) = delete;

  const PostgresTestServer& Details() const { return details_; }

  // Stops the server's main process with SIGSTOP: the kernel still accepts
  // connections, but nothing answers them. Thaw, and the destructor,
  // continue it.
  void Freeze();
  void Thaw();
  // Stops the server, ending every session, and starts it again on the same
  // data and port. Raises std::runtime_error when it does not start.
  void Restart();

private:
  void ReadProcessId();

  std::string folder_;
  PostgresTestServer details_;
  long pid_ = 0;
  bool frozen_ = false;
};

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

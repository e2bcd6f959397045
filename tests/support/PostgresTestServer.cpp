#include "support/PostgresTestServer.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>

namespace {

const char kVariable[] = "WSXML_TEST_POSTGRESQL";

std::runtime_error NoServer(const std::string& why) {
  return std::runtime_error("No PostgreSQL test server: " + why +
                            ". Run these tests through ctest (its test postgresql_server_start starts the server), "
                            "or start one with `scripts/postgres-test-server.sh start <folder>` and set " +
                            kVariable + "=<folder>");
}

PostgresTestServer Read() {
  const char* folder = std::getenv(kVariable);
  if (folder == nullptr || *folder == '\0') throw NoServer(std::string(kVariable) + " is not set");
  const std::string path = std::string(folder) + "/connection.env";
  std::ifstream in(path);
  if (!in) throw NoServer(path + " cannot be read");
  std::map<std::string, std::string> values;
  for (std::string line; std::getline(in, line);) {
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  PostgresTestServer server{values["WSXML_PG_HOST"], values["WSXML_PG_PORT"], values["WSXML_PG_USER"],
                            values["WSXML_PG_PASSWORD"]};
  if (server.host.empty() || server.port.empty() || server.user.empty() || server.password.empty())
    throw NoServer(path + " lacks the host, port, user or password");
  return server;
}

}  // namespace

const PostgresTestServer& TestPostgresServer() {
  static const PostgresTestServer server = Read();
  return server;
}

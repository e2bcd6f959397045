#include "support/PostgresTestServer.h"

#include <signal.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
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

// The assignments of the script's connection.env in `folder`.
std::map<std::string, std::string> ConnectionValues(const std::string& folder) {
  const std::string path = folder + "/connection.env";
  std::ifstream in(path);
  if (!in) throw NoServer(path + " cannot be read");
  std::map<std::string, std::string> values;
  for (std::string line; std::getline(in, line);) {
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return values;
}

PostgresTestServer Read(const std::string& folder) {
  std::map<std::string, std::string> values = ConnectionValues(folder);
  PostgresTestServer server{values["WSXML_PG_HOST"], values["WSXML_PG_PORT"], values["WSXML_PG_USER"],
                            values["WSXML_PG_PASSWORD"]};
  if (server.host.empty() || server.port.empty() || server.user.empty() || server.password.empty())
    throw NoServer(folder + "/connection.env lacks the host, port, user or password");
  return server;
}

PostgresTestServer Read() {
  const char* folder = std::getenv(kVariable);
  if (folder == nullptr || *folder == '\0') throw NoServer(std::string(kVariable) + " is not set");
  return Read(folder);
}

// Runs the server script with a command ("start", "stop" or "restart") on
// `folder`.
int Script(const char* command, const std::string& folder) {
  return std::system(("bash '" WSXML_POSTGRES_SERVER_SCRIPT "' " + std::string(command) + " '" + folder + "'").c_str());
}

}  // namespace

const PostgresTestServer& TestPostgresServer() {
  static const PostgresTestServer server = Read();
  return server;
}

PrivatePostgresServer::PrivatePostgresServer() {
  std::string pattern = (std::filesystem::temp_directory_path() / "wsxml-private-pg-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary folder");
  folder_ = pattern;
  try {
    if (Script("start", folder_) != 0) throw std::runtime_error("the private PostgreSQL server did not start");
    details_ = Read(folder_);
    ReadProcessId();
  } catch (...) {
    Script("stop", folder_);
    std::filesystem::remove_all(folder_);
    throw;
  }
}

PrivatePostgresServer::~PrivatePostgresServer() {
  Thaw();
  Script("stop", folder_);
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

void PrivatePostgresServer::ReadProcessId() {
  std::ifstream pidFile(ConnectionValues(folder_)["WSXML_PG_DATA"] + "/cluster/postmaster.pid");
  if (!(pidFile >> pid_) || pid_ <= 0) throw std::runtime_error("the private PostgreSQL server has no process id");
}

void PrivatePostgresServer::Restart() {
  Thaw();
  if (Script("restart", folder_) != 0) throw std::runtime_error("the private PostgreSQL server did not start again");
  ReadProcessId();
}

void PrivatePostgresServer::Freeze() {
  if (kill(static_cast<pid_t>(pid_), SIGSTOP) != 0) throw std::runtime_error("cannot stop the private server");
  frozen_ = true;
}

void PrivatePostgresServer::Thaw() {
  if (frozen_) kill(static_cast<pid_t>(pid_), SIGCONT);
  frozen_ = false;
}

#include "app/Settings.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace {

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string FirstLineOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  if (!in || (!std::getline(in, line) && !in.eof()))
    throw std::runtime_error("The password file named by WSXML_PASSWORD_FILE cannot be read");
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

TSettings SettingsFromEnvironment() {
  TSettings settings;
  if (const std::string alias = Variable("WSXML_DSN"); !alias.empty()) settings.Alias = alias;
  if (const std::string user = Variable("WSXML_USER"); !user.empty()) settings.Username = user;
  if (const std::string file = Variable("WSXML_PASSWORD_FILE"); !file.empty())
    settings.Password = FirstLineOf(file);
  else
    settings.Password = Variable("WSXML_PASSWORD");
  return settings;
}

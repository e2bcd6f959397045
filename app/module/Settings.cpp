#include "app/module/Settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <thread>
#include <utility>

namespace {

// Password files larger than this are refused: a password is one short line.
constexpr off_t kMaxPasswordFileBytes = 4096;

// The first line of a regular file. Opening does not wait (a FIFO with no
// writer would hold the request forever), and a device, a folder or a file
// past the size cap is refused.
std::string FirstLineOf(const std::string& path) {
  const std::runtime_error unreadable("The password file named by WSXML_PASSWORD_FILE cannot be read");
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw unreadable;
  struct stat info {};
  std::string content;
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxPasswordFileBytes;
  if (ok) {
    content.resize(static_cast<std::size_t>(kMaxPasswordFileBytes) + 1);
    std::size_t got = 0;
    for (ssize_t n; got < content.size(); got += static_cast<std::size_t>(n)) {
      n = ::read(fd, content.data() + got, content.size() - got);
      if (n == 0) break;
      if (n < 0) {
        ok = false;
        break;
      }
    }
    content.resize(got);
    ok = ok && got <= static_cast<std::size_t>(kMaxPasswordFileBytes);
  }
  ::close(fd);
  if (!ok)
    throw std::runtime_error(
        "The password file named by WSXML_PASSWORD_FILE cannot be read: it must be a regular file of at most " +
        std::to_string(kMaxPasswordFileBytes) + " bytes");
  std::string line = content.substr(0, content.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// A whole number from `min` to `max`, written in decimal digits alone.
template <typename Number>
void ReadNumber(const TSettingSource& variable, const char* name, long long min, long long max, Number& setting) {
  const std::string text = variable(name);
  if (text.empty()) return;
  long long value = 0;
  bool valid = text.size() <= 18;
  for (char c : text) {
    if (c < '0' || c > '9') valid = false;
    if (valid) value = value * 10 + (c - '0');
  }
  if (!valid || value < min || value > max)
    throw std::runtime_error(std::string("The setting ") + name + " must be a whole number from " +
                             std::to_string(min) + " to " + std::to_string(max));
  setting = static_cast<Number>(value);
}

// A switch: true for "on", false for "off" or unset.
bool OnOrOff(const TSettingSource& variable, const char* name) {
  const std::string text = variable(name);
  if (text == "on") return true;
  if (text.empty() || text == "off") return false;
  throw std::runtime_error(std::string("The setting ") + name + " must be \"on\" or \"off\"");
}

constexpr std::string_view kRequestSettable[] = {
    "WSXML_DSN",           "WSXML_USER",          "WSXML_PASSWORD_FILE",     "WSXML_PASSWORD",
    "WSXML_MAX_PERIODS",   "WSXML_MAX_DEPOSIT_PERIODS", "WSXML_LOGIN_TIMEOUT", "WSXML_STATEMENT_TIMEOUT",
    "WSXML_REQUEST_TIMEOUT", "WSXML_ERROR_DETAIL"};

std::vector<std::string> SettingNames(const std::string& list) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t comma = std::min(list.find(',', start), list.size());
    std::string name = list.substr(start, comma - start);
    name.erase(0, name.find_first_not_of(' '));
    name.erase(name.find_last_not_of(' ') + 1);
    if (!name.empty()) {
      if (!RequestSettable(name))
        throw std::runtime_error("The setting WSXML_REQUEST_SETTINGS names \"" + name +
                                 "\", which a request may not set; it may name WSXML_DSN, WSXML_USER, "
                                 "WSXML_PASSWORD_FILE, WSXML_PASSWORD, the limits of a report, its time limits "
                                 "and WSXML_ERROR_DETAIL");
      names.push_back(std::move(name));
    }
    start = comma + 1;
  }
  return names;
}

// The default slot folder (see TSettings::SlotDir).
std::string DefaultSlotDir(const TSettingSource& variable) {
  const std::string runtime = variable("RUNTIME_DIRECTORY");
  if (!runtime.empty()) return (std::filesystem::path(runtime.substr(0, runtime.find(':'))) / "slots").string();
  return (std::filesystem::temp_directory_path() / ("wsxmldorvik-slots-" + std::to_string(geteuid()))).string();
}

}  // namespace

bool RequestSettable(std::string_view name) {
  return std::find(std::begin(kRequestSettable), std::end(kRequestSettable), name) != std::end(kRequestSettable);
}

std::string EnvironmentVariable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

TSettings SettingsFromEnvironment() { return SettingsFrom(EnvironmentVariable); }

TSettings SettingsFrom(const TSettingSource& variable) {
  TSettings settings;
  if (const std::string alias = variable("WSXML_DSN"); !alias.empty()) settings.Alias = alias;
  if (const std::string user = variable("WSXML_USER"); !user.empty()) settings.Username = user;
  if (const std::string file = variable("WSXML_PASSWORD_FILE"); !file.empty()) {
    settings.Password = FirstLineOf(file);
    settings.PasswordSetting = "WSXML_PASSWORD_FILE";
    settings.PasswordFile = file;
  } else if (std::string password = variable("WSXML_PASSWORD"); !password.empty()) {
    settings.Password = std::move(password);
    settings.PasswordSetting = "WSXML_PASSWORD";
  }

  ReadNumber(variable, "WSXML_MAX_PERIODS", 1, 120000, settings.Limits.MaxPeriods);
  ReadNumber(variable, "WSXML_MAX_DEPOSIT_PERIODS", 1, 1000000000000, settings.Limits.MaxDepositPeriods);
  ReadNumber(variable, "WSXML_LOGIN_TIMEOUT", 1, 3600, settings.LoginTimeout);
  ReadNumber(variable, "WSXML_STATEMENT_TIMEOUT", 1, 86400, settings.StatementTimeout);
  ReadNumber(variable, "WSXML_REQUEST_TIMEOUT", 1, 86400, settings.RequestTimeout);
  ReadNumber(variable, "WSXML_QUEUE_TIMEOUT", 0, 86400, settings.QueueTimeout);
  settings.MaxConcurrent = static_cast<int>(std::max(1U, std::thread::hardware_concurrency()) * 2);
  ReadNumber(variable, "WSXML_MAX_CONCURRENT", 0, 4096, settings.MaxConcurrent);
  settings.SlotDir = variable("WSXML_SLOT_DIR");
  if (settings.SlotDir.empty()) settings.SlotDir = DefaultSlotDir(variable);
  ReadNumber(variable, "WSXML_KEPT_CONNECTIONS", 1, 64, settings.KeptConnections);
  settings.RequestSettings = SettingNames(variable("WSXML_REQUEST_SETTINGS"));

  const std::string detail = variable("WSXML_ERROR_DETAIL");
  if (detail == "generic")
    settings.GenericErrors = true;
  else if (!detail.empty() && detail != "full")
    throw std::runtime_error("The setting WSXML_ERROR_DETAIL must be \"full\" or \"generic\"");
  settings.DebugDir = variable("WSXML_DEBUG_DIR");
  settings.LogDir = variable("WSXML_LOG_DIR");
  settings.StatusPaths = OnOrOff(variable, "WSXML_STATUS_PATHS");
  settings.Catalogue = OnOrOff(variable, "WSXML_CATALOGUE");
  return settings;
}

bool SetsRequestSettings(const TSettings& settings, const TSettingSource& parameter) {
  return std::any_of(settings.RequestSettings.begin(), settings.RequestSettings.end(),
                     [&parameter](const std::string& name) { return !parameter(name.c_str()).empty(); });
}

TSettings SettingsForRequest(const TSettings& process, const TSettingSource& variable,
                             const TSettingSource& parameter) {
  const auto allowed = [&process](const char* name) {
    return std::find(process.RequestSettings.begin(), process.RequestSettings.end(), name) !=
           process.RequestSettings.end();
  };
  TSettings settings = SettingsFrom([&](const char* name) {
    if (allowed(name))
      if (std::string value = parameter(name); !value.empty()) return value;
    return variable(name);
  });
  // A password the process re-read after a rotation stays the process's.
  const auto gives = [&](const char* name) { return allowed(name) && !parameter(name).empty(); };
  if (!gives("WSXML_PASSWORD") && !gives("WSXML_PASSWORD_FILE")) {
    settings.Password = process.Password;
    settings.PasswordSetting = process.PasswordSetting;
    settings.PasswordFile = process.PasswordFile;
  }
  return settings;
}

bool RereadPasswordFile(TSettings& settings) {
  if (settings.PasswordFile.empty()) return false;
  std::string password;
  try {
    password = FirstLineOf(settings.PasswordFile);
  } catch (const std::runtime_error&) {
    return false;
  }
  if (password == settings.Password) return false;
  settings.Password = std::move(password);
  return true;
}

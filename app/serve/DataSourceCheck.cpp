#include "app/serve/DataSourceCheck.h"

#include "app/module/DatabaseParameters.h"
#include "app/module/Settings.h"
#include "app/ops/WorkSlots.h"
#include "app/serve/ServiceOptions.h"
#include "db/DBConn.h"
#include "db/ImpQuery.h"
#include "db/OdbcIniFiles.h"
#include "db/version.h"
#include "model/AsciiText.h"
#include "reports/ReportTables.h"

#include <dlfcn.h>
#include <link.h>
#include <sql.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Writes the steps' lines and keeps count of what failed.
class TCheckReport {
public:
  explicit TCheckReport(std::ostream& out) : out_(out) {}

  // The text no line may show, from now on.
  void Hide(std::string secret) { secret_ = std::move(secret); }

  void Ok(const std::string& step, const std::string& detail) { Line("ok", step, detail); }
  void Failed(const std::string& step, const std::string& detail) {
    ++failed_;
    Line("FAILED", step, detail);
  }
  void Skipped(const std::string& step, const std::string& because) {
    ++skipped_;
    Line("skipped", step, because);
  }

  // Writes the closing line; true when nothing failed or was skipped.
  bool Close() {
    if (failed_ == 0 && skipped_ == 0) {
      out_ << "All checks passed.\n";
      return true;
    }
    out_ << failed_ << " check(s) FAILED, " << skipped_ << " skipped.\n";
    return false;
  }

private:
  void Line(const char* result, const std::string& step, const std::string& detail) {
    const bool holdsSecret = FindIgnoringAsciiCase(step + detail, secret_) != std::string::npos;
    out_ << result << std::string(8 - std::strlen(result), ' ') << step << ": "
         << (holdsSecret ? "(withheld: the text holds the password)" : detail) << '\n';
  }

  std::ostream& out_;
  std::string secret_;
  int failed_ = 0;
  int skipped_ = 0;
};

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string Joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
  return text;
}

std::string DescribeSettings(const TSettings& settings) {
  const std::string password =
      settings.PasswordSetting.empty() ? "no password set" : "password set by " + settings.PasswordSetting;
  return "data source " + Quoted(settings.Alias) + ", user " + Quoted(settings.Username) + ", " + password +
         ", login time limit " + std::to_string(settings.LoginTimeout) + " s, statement time limit " +
         std::to_string(settings.StatementTimeout) + " s";
}

// A list file that is missing where unixODBC looks by default lists
// nothing, which is no fault; one that a variable names must be there, and
// one that is there must be a file this process can read: unixODBC passes
// over a list it cannot read without a word.
void CheckListFile(TCheckReport& report, const TOdbcIniFile& file) {
  const std::string step = file.list + " " + file.path + " (" + file.chosenBy + ")";
  std::error_code error;
  const fs::file_status target = fs::status(file.path, error);
  if (target.type() != fs::file_type::not_found && error) {
    report.Failed(step, "cannot be read: " + error.message());
    return;
  }
  if (!fs::exists(target)) {
    if (fs::is_symlink(fs::symlink_status(file.path, error)))
      report.Failed(step, "a symbolic link to a file that does not exist");
    else if (file.chosenBy != "default")
      report.Failed(step, "does not exist");
    else
      report.Ok(step, "not present; it lists nothing");
    return;
  }
  if (!fs::is_regular_file(target)) {
    report.Failed(step, "not a regular file");
    return;
  }
  errno = 0;
  std::ifstream in(file.path, std::ios::binary);
  char first = 0;
  if (!in || (!in.get(first) && !in.eof())) {
    report.Failed(step, std::string("cannot be read: ") + std::strerror(errno ? errno : EACCES));
    return;
  }
  report.Ok(step, "readable");
}

// The data source the driver manager connects to for `name`: the first of
// the user's list, then of the system's, whose name matches ignoring case.
std::optional<TDataSourceEntry> FindDataSource(const std::vector<TDataSourceEntry>& sources,
                                               const std::string& name) {
  for (const TDataSourceEntry& source : sources)
    if (EqualsIgnoringAsciiCase(source.name, name)) return source;
  return std::nullopt;
}

std::string DescribeLists(const std::vector<TDataSourceEntry>& sources) {
  if (sources.empty()) return "the lists hold no data source";
  std::vector<std::string> names;
  for (const TDataSourceEntry& source : sources)
    names.push_back(Quoted(source.name) + (source.userList ? " (user)" : " (system)"));
  return "the lists hold " + Joined(names);
}

// The folder unixODBC takes a driver library named without a folder from
// when the dynamic loader does not find it: "odbc" beside the driver
// manager's own library.
std::string DriverManagerLibraryFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&SQLConnect), &info) == 0 || info.dli_fname == nullptr) return {};
  return (fs::path(info.dli_fname).parent_path() / "odbc").string();
}

// Whether the driver's library can be loaded, and the file that was.
// Answers the failure's description, or empty with `file` set.
std::string LoadDriverLibrary(const std::string& library, std::string& file) {
  std::vector<std::string> candidates = {library};
  if (library.find('/') == std::string::npos)
    if (const std::string folder = DriverManagerLibraryFolder(); !folder.empty())
      candidates.push_back(folder + "/" + library);
  std::string why;
  for (const std::string& candidate : candidates) {
    if (void* handle = dlopen(candidate.c_str(), RTLD_LAZY | RTLD_LOCAL)) {
      link_map* loaded = nullptr;
      file = dlinfo(handle, RTLD_DI_LINKMAP, &loaded) == 0 && loaded && loaded->l_name && *loaded->l_name
                 ? loaded->l_name
                 : candidate;
      dlclose(handle);
      return {};
    }
    const char* error = dlerror();
    if (why.empty() && error) why = error;
  }
  return why.empty() ? "cannot be loaded" : why;
}

// The driver of the data source, its library file and the engine name the
// statements are written for; true when the library loads.
bool CheckDriver(TCheckReport& report, const TSettings& settings, const TDataSourceEntry& source) {
  const std::string step = "driver " + Quoted(source.driver);
  if (source.driver.empty()) {
    report.Failed(step, "the data source names no driver (its Driver entry)");
    return false;
  }
  const std::string library = source.driver.find('/') == std::string::npos ? DriverLibrary(source.driver)
                                                                            : source.driver;
  if (library.empty()) {
    report.Failed(step, "the driver list names no library for it");
    return false;
  }
  std::string file;
  if (const std::string why = LoadDriverLibrary(library, file); !why.empty()) {
    report.Failed(step, "library " + library + " cannot be loaded: " + why);
    return false;
  }
  const std::string engine = Driver_ODBC(settings.Alias, false);
  report.Ok(step, "library " + file + ", engine name " +
                      (engine.empty() ? std::string("none (statements in standard SQL)") : engine));
  return true;
}

void CheckTable(TCheckReport& report, TImpQuery& query, const TReportTable& table) {
  const std::string step = "table " + table.name;
  try {
    query.SetActive(false);
    query.GetSql().Clear();
    query.GetSql().Add("select * from " + table.name + " where 1=0");
    query.SetActive(true);
    std::vector<std::string> missing;
    for (const std::string& column : table.columns)
      if (query.GetFields().FindField(column) == nullptr) missing.push_back(column);
    query.SetActive(false);
    if (missing.empty())
      report.Ok(step, "readable, with the columns the reports read (" + Joined(table.columns) + ")");
    else
      report.Failed(step, "readable, but without the columns " + Joined(missing));
  } catch (const std::exception& error) {
    report.Failed(step, error.what());
  }
}

// The folder of the work slots, as a request takes its place there: it is
// created when missing and must be safe to count on.
void CheckSlotFolder(TCheckReport& report, const TSettings& settings) {
  const std::string step = "slot folder";
  if (settings.MaxConcurrent == 0) {
    report.Skipped(step, "WSXML_MAX_CONCURRENT is 0: requests are not counted");
    return;
  }
  try {
    const std::optional<TWorkSlot> place = TakeWorkSlot(settings.SlotDir, settings.MaxConcurrent);
    report.Ok(step, Quoted(settings.SlotDir) + ", " + std::to_string(settings.MaxConcurrent) + " places" +
                        (place ? "" : ", all of them taken at the moment"));
  } catch (const std::exception& error) {
    report.Failed(step, std::string(error.what()) + " (WSXML_SLOT_DIR names the folder)");
  }
}

void SkipRest(TCheckReport& report, const std::vector<std::string>& steps, const std::string& because) {
  for (const std::string& step : steps) report.Skipped(step, because);
}

std::vector<std::string> TableSteps() {
  std::vector<std::string> steps;
  for (const TReportTable& table : ReportTables()) steps.push_back("table " + table.name);
  return steps;
}

}  // namespace

bool CheckDataSource(std::ostream& out) {
  TCheckReport report(out);
  TSettings settings;
  try {
    settings = SettingsFromEnvironment();
  } catch (const std::exception& error) {
    if (const char* password = std::getenv("WSXML_PASSWORD")) report.Hide(password);
    report.Failed("settings", error.what());
    SkipRest(report, {"slot folder", "data-source lists", "data source", "driver", "connection", "tables"},
             "the settings cannot be read");
    return report.Close();
  }
  report.Hide(settings.Password);
  report.Ok("settings", DescribeSettings(settings));
  CheckSlotFolder(report, settings);

  for (const TOdbcIniFile& file : OdbcIniFiles()) CheckListFile(report, file);

  // The steps still to come: each that fails skips those after it.
  std::vector<std::string> rest = TableSteps();
  rest.insert(rest.begin(), {"driver", "connection"});
  const std::vector<TDataSourceEntry> sources = ListDataSources();
  const std::optional<TDataSourceEntry> source = FindDataSource(sources, settings.Alias);
  if (!source) {
    report.Failed("data source " + Quoted(settings.Alias), "not in the lists; " + DescribeLists(sources));
    SkipRest(report, rest, "the data source was not found");
    return report.Close();
  }
  report.Ok("data source " + Quoted(settings.Alias),
            std::string("in the ") + (source->userList ? "user's" : "system's") + " list as " +
                Quoted(source->name) + ", driver " + Quoted(source->driver));

  rest.erase(rest.begin());
  if (!CheckDriver(report, settings, *source)) {
    SkipRest(report, rest, "the driver cannot be loaded");
    return report.Close();
  }

  rest.erase(rest.begin());
  DBConn base;
  const std::string connection = "connection as " + Quoted(settings.Username);
  try {
    if (!base.Connect(DatabaseParameters(settings), "")) {
      report.Failed(connection, base.LastConnectError());
      SkipRest(report, rest, "no connection");
      return report.Close();
    }
    const auto odbc = base.Connection();
    const std::string name = odbc->DbmsName();
    report.Ok(connection, name + " " + EngineVersionText(name, odbc->DbmsVersion()));
  } catch (const std::exception& error) {
    report.Failed(connection, error.what());
    SkipRest(report, rest, "no connection");
    return report.Close();
  }

  TImpQuery query(base);
  for (const TReportTable& table : ReportTables()) CheckTable(report, query, table);
  return report.Close();
}

std::string EngineVersionText(const std::string& dbmsName, const std::string& odbcVersion) {
  // The three numbers and where the text after them begins.
  unsigned long numbers[3] = {};
  std::size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (at >= odbcVersion.size() || odbcVersion[at] != '.') return odbcVersion;
      ++at;
    }
    const std::size_t begin = at;
    while (at < odbcVersion.size() && odbcVersion[at] >= '0' && odbcVersion[at] <= '9' && at - begin < 9) ++at;
    if (at == begin || (at < odbcVersion.size() && odbcVersion[at] >= '0' && odbcVersion[at] <= '9'))
      return odbcVersion;
    numbers[i] = std::stoul(odbcVersion.substr(begin, at - begin));
  }
  const std::string rest = odbcVersion.substr(at);
  if (dbmsName == "PostgreSQL" && numbers[0] >= 10 && numbers[1] == 0)
    return std::to_string(numbers[0]) + "." + std::to_string(numbers[2]) + rest;
  return std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) + "." + std::to_string(numbers[2]) + rest;
}

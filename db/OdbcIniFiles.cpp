#include "db/OdbcIniFiles.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace {

// An unset variable reads as empty, as unixODBC takes it.
std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string HomeFolder() {
  const passwd* user = getpwuid(getuid());
  return user && user->pw_dir ? user->pw_dir : "";
}

}  // namespace

std::vector<TOdbcIniFile> OdbcIniFiles() {
  std::vector<TOdbcIniFile> files;
  if (const std::string user = Variable("ODBCINI"); !user.empty())
    files.push_back({"user data sources", user, "ODBCINI"});
  else
    files.push_back({"user data sources", HomeFolder() + "/.odbc.ini", "default"});

  const std::string systemFolder = Variable("ODBCSYSINI");
  const std::string folder = systemFolder.empty() ? "/etc" : systemFolder;
  const std::string folderChosenBy = systemFolder.empty() ? "default" : "ODBCSYSINI";
  files.push_back({"system data sources", folder + "/odbc.ini", folderChosenBy});

  const std::string driverFile = Variable("ODBCINSTINI");
  files.push_back({"drivers", folder + "/" + (driverFile.empty() ? "odbcinst.ini" : driverFile),
                   driverFile.empty() ? folderChosenBy : "ODBCINSTINI"});
  return files;
}

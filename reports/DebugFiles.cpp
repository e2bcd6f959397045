#include "reports/DebugFiles.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

void GuardoSentencia(const TStringList& sql, const char* fileName) {
  const char* folder = std::getenv("WSXML_DEBUG_DIR");
  if (folder == nullptr || *folder == '\0')
    throw std::runtime_error("debug=SI needs a folder for the debug files: set WSXML_DEBUG_DIR");
  sql.SaveToFile((std::filesystem::path(folder) / fileName).string());
}

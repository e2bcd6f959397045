#include "app/module/ProcessSettingsText.h"

#include <unistd.h>

namespace {

std::string FolderText(const std::string& folder) { return folder.empty() ? "none" : "\"" + folder + "\""; }

std::string NamesText(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ",") + name;
  return text.empty() ? "none" : text;
}

}  // namespace

std::string ProcessSettingsText(const TSettings& settings) {
  const std::string password =
      settings.PasswordSetting.empty() ? "no password set" : "password set by " + settings.PasswordSetting;
  return std::string("version ") + WSXML_VERSION + " as a FastCGI process, pid " + std::to_string(getpid()) +
         "; data source \"" + settings.Alias + "\", user \"" + settings.Username + "\", " + password +
         "; login " + std::to_string(settings.LoginTimeout) + " s, statement " +
         std::to_string(settings.StatementTimeout) + " s, request " + std::to_string(settings.RequestTimeout) +
         " s, queue " + std::to_string(settings.QueueTimeout) + " s; max periods " +
         std::to_string(settings.Limits.MaxPeriods) + ", max deposit periods " +
         std::to_string(settings.Limits.MaxDepositPeriods) + "; max concurrent " +
         std::to_string(settings.MaxConcurrent) + ", slot folder \"" + settings.SlotDir + "\", kept connections " +
         std::to_string(settings.KeptConnections) + "; status paths " + (settings.StatusPaths ? "on" : "off") +
         "; catalogue " + (settings.Catalogue ? "on" : "off") + "; settings a request may set: " +
         NamesText(settings.RequestSettings) + "; error pages " + (settings.GenericErrors ? "generic" : "full") +
         "; debug folder " + FolderText(settings.DebugDir) + ", log folder " + FolderText(settings.LogDir);
}

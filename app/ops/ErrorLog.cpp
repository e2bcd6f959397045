#include "app/ops/ErrorLog.h"

#include "model/AsciiText.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string>

namespace {

std::string UtcTimestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::string OneLine(std::string text) {
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return text;
}

// Whether standard error is the journal's stream that systemd connected
// (JOURNAL_STREAM names its device and inode), read once.
bool StandardErrorIsJournal() {
  static const bool journal = [] {
    const char* stream = std::getenv("JOURNAL_STREAM");
    unsigned long long device = 0;
    unsigned long long inode = 0;
    struct stat status {};
    return stream && std::sscanf(stream, "%llu:%llu", &device, &inode) == 2 && fstat(2, &status) == 0 &&
           status.st_dev == device && status.st_ino == inode;
  }();
  return journal;
}

}  // namespace

std::string MaskSecret(std::string text, std::string_view secret) {
  for (std::size_t at = FindIgnoringAsciiCase(text, secret); at != std::string::npos;
       at = FindIgnoringAsciiCase(text, secret, at + 3))
    text.replace(at, secret.size(), "***");
  return text;
}

void LogFailedRequest(std::ostream& log, const TWebRequest& request, std::string_view status,
                      std::string_view message, std::string_view sqlState, std::string_view secret) {
  std::string line = UtcTimestamp() + " wsxmldorvik: " + std::string(status) + " " + request.RequestMethod + " " +
                     MaskSecret(request.PathInfo, secret);
  if (!request.QueryString.empty()) line += "?" + MaskSecret(request.QueryString, secret);
  line += ": " + std::string(message);
  if (!sqlState.empty()) line += " (SQLSTATE " + std::string(sqlState) + ")";
  line = OneLine(std::move(line));
  line += '\n';
  log.write(line.data(), static_cast<std::streamsize>(line.size()));
  log.flush();
  if (&log != &std::cerr && StandardErrorIsJournal()) {
    std::cerr.write(line.data(), static_cast<std::streamsize>(line.size()));
    std::cerr.flush();
  }
}

void LogProcessEvent(std::ostream& log, std::string_view text) {
  std::string line = OneLine(UtcTimestamp() + " wsxmldorvik: " + std::string(text));
  line += '\n';
  log.write(line.data(), static_cast<std::streamsize>(line.size()));
  log.flush();
}

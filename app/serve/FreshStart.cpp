#include "app/serve/FreshStart.h"

#include <unistd.h>

#include <climits>
#include <string>
#include <string_view>

extern char** environ;

void StartAfresh(int exitCodeOnFailure) {
  // The program's file by its name, so that the process keeps its name
  // (pgrep, ps, the journal); when the file has been replaced (a new
  // version installed), the new one. Failing that, the file this process
  // runs, whatever its name now.
  char link[PATH_MAX] = {};
  const ssize_t length = readlink("/proc/self/exe", link, sizeof link - 1);
  std::string program = length > 0 ? std::string(link, static_cast<std::size_t>(length)) : std::string();
  constexpr std::string_view kDeleted = " (deleted)";
  if (program.ends_with(kDeleted)) program.resize(program.size() - kDeleted.size());
  close_range(3, UINT_MAX, 0);
  // No argument: with one, the program would run an operator's command.
  char name[] = "wsxmldorvik";
  char* const arguments[] = {name, nullptr};
  if (!program.empty()) execve(program.c_str(), arguments, environ);
  execve("/proc/self/exe", arguments, environ);
  _exit(exitCodeOnFailure);
}

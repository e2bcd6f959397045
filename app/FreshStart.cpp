#include "app/FreshStart.h"

#include <unistd.h>

#include <climits>

extern char** environ;

void StartAfresh(int exitCodeOnFailure) {
  close_range(3, UINT_MAX, 0);
  // No argument: with one, the program would run an operator's command.
  char name[] = "wsxmldorvik";
  char* const arguments[] = {name, nullptr};
  execve("/proc/self/exe", arguments, environ);
  _exit(exitCodeOnFailure);
}

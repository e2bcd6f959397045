// WsXMLDorvik: port statistics as a CGI program. The web server starts it
// once per request; it answers one XML document on standard output. Under a
// web server it reads no command-line argument: web servers pass words of
// some query strings there. Started from a shell with arguments, it runs the
// operator's commands instead (OperatorCommands.h); started on a listening
// socket, it serves FastCGI requests one after the other
// (FastCgiApplication.h); else it answers the request of its CGI
// environment (CgiMode.h). In every mode the process is kept out of core
// dumps and other users' debuggers: its memory holds the database password.
#include <sys/prctl.h>

#include "app/ops/ServiceMetrics.h"
#include "app/serve/CgiMode.h"
#include "app/serve/FastCgiApplication.h"
#include "app/serve/LaunchMode.h"
#include "app/serve/OperatorCommands.h"
#include "db/OdbcIniFiles.h"
#include "db/ProcessLocale.h"
#include "db/RowsRead.h"

int main(int argc, char** argv) {
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  // What the whole process shares, set while it has one thread.
  UseUtf8ForNarrowDrivers();
  if (const auto code = RunOperatorCommand(argc, argv)) return *code;
  KeepUserListUncreated();
  TServiceMetrics metrics;
  metrics.CountRowsFrom(&RowsReadSoFar);
  if (StartedAsFastCgi()) {
    metrics.CountAsPoolMember();
    return RunFastCgiApplication(metrics);
  }
  return RunCgiMode(metrics);
}

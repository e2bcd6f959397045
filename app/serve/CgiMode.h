#pragma once

#include "app/ops/ServiceMetrics.h"

// Serves the request of this process's CGI environment on standard output,
// written as raw bytes; answers the process's exit code. At the deadline the
// answer goes out and standard output is closed at once; the statement is
// cancelled, and the process ends as soon as the request's thread comes
// back, or at the latest kStuckGrace later: nothing else frees a thread
// stuck in a driver, and the kernel then frees what the request held (its
// connection, its place). With WSXML_STATUS_PATHS on, the status paths are
// answered first (StatusPaths.h) and every answer is counted in `metrics`,
// the shared metrics of the slot folder.
int RunCgiMode(TServiceMetrics& metrics);

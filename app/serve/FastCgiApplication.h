#pragma once

#include "app/ops/ServiceMetrics.h"

// Serves the FastCGI requests of the listening socket one after the other,
// until SIGTERM; other processes may share the socket. Reads the settings
// from the process's environment when it starts; on SIGHUP (between
// requests: the request at work finishes first; SIGHUPs less than a second
// apart are taken as one) reads them, the password file and the data
// sources again and closes the kept connections (the environment itself is
// the one the process started with). A request's FastCGI parameters set
// only the settings that WSXML_REQUEST_SETTINGS names, for that request.
// Each request gets a fresh web module and answers the bytes a CGI process
// would; its error-log line goes to the FastCGI error stream. Across
// requests the process keeps open connections (TConnectionCache,
// WSXML_KEPT_CONNECTIONS); a report that fails because its connection
// failed is answered once more on a connection opened again, while its
// deadline has not passed. A refused login reads the password file again.
// A request that waited in the web server's queue longer than
// WSXML_QUEUE_TIMEOUT (the receive time in its parameter
// WSXML_REQUEST_START, which the web server sets) is answered 503 at once.
// Each request, the status paths' too, runs in a TRequestScope: at its time
// limit it is answered with the deadline's error (a status path as
// StatusPaths.h says), the answer is ended so that the web server sends it
// at once, its statement is cancelled and its connection dropped, and the
// process carries on with the next request; when the request has not come
// back kStuckGrace later, the process starts afresh in place (FreshStart.h)
// and the requests waiting on the socket are taken up by the fresh program
// and the processes that share the socket; an answer still being written is
// left cut short. The listening socket is never changed. A connection
// whose first records do not arrive within 5 s is dropped. SIGTERM lets the
// request at work finish, then ends the loop. A client that goes away
// mid-answer costs only that answer. Freed memory that the allocator keeps
// after a request goes back to the system. Every request is counted in
// `metrics` (while WSXML_STATUS_PATHS is on). Answers the process's exit
// code: 0 after SIGTERM, 1 when the socket fails otherwise.
int RunFastCgiApplication(TServiceMetrics& metrics);

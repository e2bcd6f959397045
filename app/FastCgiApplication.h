#pragma once

// Serves the FastCGI requests of the listening socket one after the other,
// until SIGTERM. Reads the settings from the process's environment when it
// starts and again on SIGHUP (between requests: the request at work
// finishes first; the kept connections are closed). A request's FastCGI
// parameters set only the settings that WSXML_REQUEST_SETTINGS names, for
// that request. Each request gets a fresh web module and answers the bytes
// a CGI process would; its error-log line goes to the FastCGI error stream.
// Across requests the process keeps open connections (TConnectionCache,
// WSXML_KEPT_CONNECTIONS); a report that fails because its connection
// failed is answered once more on a connection opened again, while its
// deadline has not passed. A refused login reads the password file again.
// A request that waited in the web server's queue longer than
// WSXML_QUEUE_TIMEOUT (its X-Request-Start) is answered 503 at once. Each
// request runs in a TRequestScope: at WSXML_REQUEST_TIMEOUT it is answered
// with the deadline's error, its statement is cancelled and its connection
// dropped, and the process carries on with the next request; when the
// request has not come back kStuckGrace later, the process answers the
// requests waiting on the socket with 503, finishes the stuck one and ends
// with exit status 75, for its web server or supervisor to start a fresh
// one. SIGTERM lets the request at work finish, then ends the loop. A
// client that goes away mid-answer costs only that answer. Freed memory that
// the allocator keeps after a request goes back to the system. Answers the
// process's exit code: 0 after SIGTERM, 1 when the socket fails otherwise.
int RunFastCgiApplication();

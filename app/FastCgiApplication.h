#pragma once

// Whether the program was started on a listening socket (standard input) to
// serve FastCGI requests, as lighttpd's bin-path, spawn-fcgi and a systemd
// socket unit with StandardInput=socket start it; false when a web server
// runs it as CGI.
bool StartedAsFastCgi();

// Serves the FastCGI requests of the listening socket one after the other,
// until SIGTERM. Reads the settings once, from the process's environment; a
// request's FastCGI parameters of the same names (WSXML_DSN, ...) win for
// that request. Each request gets a fresh web module and answers the bytes
// a CGI process would; its error-log line goes to the FastCGI error stream.
// Across requests the process keeps one open database connection per data
// source, user name and password; a report that fails because its
// connection failed is answered once more on a connection opened again.
// The request time limit (WSXML_REQUEST_TIMEOUT) answers the deadline's
// error for that request, stops its statement and drops its connection;
// the places of WSXML_MAX_CONCURRENT are taken per request. SIGTERM lets
// the request at work finish, then ends the loop. A client that goes away
// mid-answer costs only that answer. Freed memory that the allocator keeps
// after a request goes back to the system. Answers the process's exit code: 0
// after SIGTERM, 1 when the socket fails otherwise.
int RunFastCgiApplication();

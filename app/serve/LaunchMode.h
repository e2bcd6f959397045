#pragma once

// How the process was started, read once from its environment and standard
// input before anything else runs.

// Whether standard input is a listening socket: the FastCGI convention by
// which lighttpd's bin-path, spawn-fcgi and a systemd socket unit with
// StandardInput=socket start the program, to serve request after request.
bool StartedAsFastCgi();

// Whether a web server started the process: as a CGI program (the CGI
// variable GATEWAY_INTERFACE is set) or as a FastCGI one.
bool StartedByWebServer();

#pragma once

#include <functional>
#include <string>

// Runs `body` in a forked child process and answers the text it returned,
// or "exception: <message>" when it raised. The driver manager caches the
// data-source lists it has read for the life of a process; a child starts
// from what its parent had not read yet, as a new CGI process would.
std::string InChildProcess(const std::function<std::string()>& body);

#pragma once

#include <functional>
#include <memory>
#include <ostream>

#include "app/CgiRequest.h"
#include "app/WebModule.h"

using WebModuleFactory = std::function<std::unique_ptr<TWebModule>()>;

// Answers one request: creates a fresh module through the factory, runs the
// action FindAction picks for the path info and writes its answer to `out`,
// destroying the module before it returns. An exception from the action is
// answered with ActionErrorAnswer; one from anywhere else (the factory, an
// empty factory result, dispatch) with ServerErrorAnswer. A non-standard
// exception is named "Exception" with the message "Unknown error". Answers 0
// once the answer is written and flushed, non-zero when writing failed.
int ServeCgiRequest(TWebRequest& request, const WebModuleFactory& createModule, std::ostream& out);

// Serves the request of this process's CGI environment on standard output,
// written as raw bytes. Reads no command-line argument. Answers the process's
// exit code.
int RunCgiApplication(const WebModuleFactory& createModule);

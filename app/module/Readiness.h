#pragma once

#include <string>

#include "app/module/ProcessResources.h"
#include "app/module/Settings.h"

// Whether the service can answer reports now: opens a connection with
// `settings` (or borrows the one the process's connections keep for the
// login, when given) as a report does (RequestConnection.h), and runs a
// trivial statement on the first table the reports read, every step within
// the login time limit (WSXML_LOGIN_TIMEOUT). Answers an empty text when it
// worked, else why not, with the password masked. Raises nothing.
std::string ReadinessProblem(TSettings settings, const TProcessResources& process);

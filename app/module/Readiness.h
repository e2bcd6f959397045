#pragma once

#include <string>

#include "app/module/ConnectionCache.h"
#include "app/module/Settings.h"

// Whether the service can answer reports now: opens a connection with
// `settings` (or borrows the one `connections` keeps for the login, when
// given; the cache must outlive the call) and runs a trivial statement on
// the first table the reports read, every step within the login time limit
// (WSXML_LOGIN_TIMEOUT). Answers an empty text when it worked, else why
// not, with the password masked. Raises nothing.
std::string ReadinessProblem(TSettings settings, TConnectionCache* connections);

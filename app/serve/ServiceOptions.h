#pragma once

#include <ostream>

#include "app/module/Settings.h"
#include "app/serve/RequestScope.h"
#include "app/serve/ServeRequest.h"

// What the settings mean to each part of the service.

// How requests served with `settings` report failures (to `errorLog`).
TRequestOptions AnswerOptions(const TSettings& settings, std::ostream* errorLog);

// The limits of the work of a request served with `settings`.
TRequestLimits RequestLimits(const TSettings& settings);

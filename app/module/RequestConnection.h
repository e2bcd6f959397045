#pragma once

#include <memory>

#include "app/module/ProcessResources.h"
#include "db/DBConn.h"

// The database connection a request works on, for `parameters`: the open
// one that the process's connections keep for their login, given their
// time limits, when there is one; else a new one, counted in the process's
// metrics and, when it opened, left with its connections for the requests
// that follow. A connection that failed to open is not an error here: the
// result then says IsConnected() false and LastConnectError() why. The
// cache must outlive the connection's use.
std::unique_ptr<DBConn> ConnectForRequest(const TDBParameters& parameters, const TProcessResources& process);

#pragma once

#include "app/module/Settings.h"
#include "db/DBConn.h"

// The parameters the service connects with for these settings: the data
// source by name through the ODBC access kind, with the login and
// statement time limits.
TDBParameters DatabaseParameters(const TSettings& settings);

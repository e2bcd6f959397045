#pragma once

#include <string>

// Engine name ("SQLSERVER", "ACCESS", ...; empty when not recognised) of the
// ODBC data source named `ODBC`. The data source is looked up by name,
// ignoring case, first in the current user's list of data sources (unixODBC:
// $ODBCINI or ~/.odbc.ini), then, when the user's list has no driver for it,
// in the system's list ($ODBCSYSINI/odbc.ini or /etc/odbc.ini). `es_64_bits`
// has no influence on the result.
std::string Driver_ODBC(const std::string& ODBC, bool es_64_bits);

// The engine name for a driver name, by the table of known drivers: the
// last row whose text the upper-cased driver name contains decides.
std::string EngineFromDriverName(const std::string& driverName);

// The driver of the data source `dsn` (its Driver= value) as the driver
// manager lists it: the user's list first, then the system's; empty when
// neither has one.
std::string DataSourceDriver(const std::string& dsn);

// True for a 32-bit process on a 64-bit kernel. Raises std::runtime_error
// "Bad process handle" when the system cannot be asked.
bool SO64Bits();

#pragma once

#include <string>
#include <vector>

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

// One data source of the driver manager's lists.
struct TDataSourceEntry {
  std::string name;
  std::string driver;     // its Driver= value: a driver's name or a library file
  bool userList = false;  // listed by the user's list, else by the system's
};

// Every data source the driver manager lists, those of the user's list
// first, each list in the driver manager's order.
std::vector<TDataSourceEntry> ListDataSources();

// The library file of the driver named `driver` (its Driver entry in the
// driver list, the name compared without regard to ASCII case); empty when
// the list has no such driver or it names no file.
std::string DriverLibrary(const std::string& driver);

// The driver manager's own version (SQL_DM_VER: unixODBC 2.3 answers
// "03.52.0002.0003", ODBC 3.52 and its own 2.3), or empty when it does not
// say. Raises EDBError when no environment can be had.
std::string DriverManagerVersion();

// True for a 32-bit process on a 64-bit kernel. Raises std::runtime_error
// "Bad process handle" when the system cannot be asked.
bool SO64Bits();

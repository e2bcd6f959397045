#pragma once

#include <ostream>
#include <string>

// The operator's check that the service can reach its database, step by
// step, with the settings of this process's environment read as the service
// reads them: the settings, the files of unixODBC's lists, the data source,
// its driver, the connection (made as the service makes it, within the
// login time limit) and the six tables the reports read, each opened and
// its columns compared with those the statements name.
//
// Writes one line per step to `out`: "ok", "FAILED" or "skipped" (a step
// that needs one that failed), the step, and what it found; then a closing
// line. No line holds the password: a detail that holds it is withheld
// whole. Answers true when every step passed.
bool CheckDataSource(std::ostream& out);

// The engine's version as the engine itself writes it, from the name and
// version the ODBC driver reports (SQL_DBMS_NAME, SQL_DBMS_VER). ODBC's form
// "##.##.####" pads the numbers with zeros, and psqlODBC puts PostgreSQL's
// versions from 10 on, which have two numbers (15.18), in three (15.0.18 or
// 15.00.0018): the zeros go, and for PostgreSQL 10 and later the middle
// 0 too. Text after the numbers is kept; a version that does not begin
// with three numbers is answered as it is.
std::string EngineVersionText(const std::string& dbmsName, const std::string& odbcVersion);

#pragma once

#include "reports/ReportModule.h"
#include "support/OdbcSandbox.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// The six report tables, empty. Plain SQL that SQLite and PostgreSQL both run.
const std::vector<std::string>& ReportTables();

// The report tables with a few rows that each show a rule. Deposits: 10 and
// 11 of enclosure 1, 20 and 21 (not shown) of enclosure 2, 30 (tonnage
// only) of enclosure 3. Plain SQL that SQLite and PostgreSQL both run.
const std::vector<std::string>& ReportFixture();

// Two years (2018 and 2019) of movements of every deposit of the fixture,
// with their containers, from a fixed seed; the weights are whole
// kilograms, which every engine sums exactly. Movement codes start at 100.
std::vector<std::string> TwoYearsOfMovements();

// Runs `statements` on the database behind `login`.
void Load(const sandbox::DatabaseLogin& login, const std::vector<std::string>& statements);

// Gives `module` a connection to the database behind `login` and its query
// object, as the web module does for one request.
void ConnectModule(TReportModule& module, const sandbox::DatabaseLogin& login);

// A module on the database behind `login`, as the web module makes it for
// one request.
std::unique_ptr<TReportModule> NewModule(const sandbox::DatabaseLogin& login);

// Request parameters by name.
using Params = std::map<std::string, std::string>;
TRequestValues Values(Params params);

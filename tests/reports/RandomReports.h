#pragma once

#include "ReportFixture.h"
#include "db/OdbcConnection.h"
#include "support/OdbcSandbox.h"

#include <memory>
#include <random>
#include <string>
#include <vector>

// Random databases and report requests, for tests that compare two ways of
// answering the same reports on whatever data.

// The report tables as a careless database may hold them: the deposit
// table without a key, so that a deposit can have two rows. `collation`
// follows the declared type of every text column of the movement tables
// (" collate nocase", say); none when empty.
std::vector<std::string> LooseTables(const std::string& collation = "");

// Deposits 10 to 16 of enclosures 1 to 3, among them one not shown (14),
// one of the container report only (15), one in three rows of the deposit
// table (12, twice in enclosure 1 and once in 2), one whose enclosure is 0
// (16, no enclosure row) and one whose code is negative (-5); stored
// opening balances for some.
std::vector<std::string> Deposits();

// `rows` movements of random deposits (those of Deposits and 99, unknown),
// days of 2017 to 2019, types and kinds, each with up to three containers,
// movement codes from `firstCode` on; weights whole kilograms, or with
// three decimals where `fraccion` says so for a day, and now and then none.
std::vector<std::string> Movements(std::mt19937& random, int rows, int firstCode,
                                   bool (*fraccion)(const std::string& day));

// Movements like those of Movements whose dates are not eight digits
// ("2018015", "2019-01", "201901", ...), codes from `firstCode` on.
std::vector<std::string> MalformedDates(std::mt19937& random, int firstCode);

// A writer's random work on the movements: new movements as Movements
// makes them (codes from `firstCode` on), and deletions and updates of
// movements and containers already there.
std::vector<std::string> RandomWrites(std::mt19937& random, int firstCode, bool (*fraccion)(const std::string& day));

// The statements of the file docs/ddl/<engine>-summary.sql of the source
// tree ("sqlite" or "postgresql"), one by one, as the engine's own client
// would send them.
std::vector<std::string> SummaryStatements(const std::string& engine);

// The statements of the file docs/ddl/`file` of the source tree, as above.
std::vector<std::string> DdlStatements(const std::string& file);

bool Whole(const std::string& day);
bool Fractional(const std::string& day);
bool FractionalFrom2019(const std::string& day);

// A random request of either report: a range within 2018 and 2019, periods
// of 1 to 4 months, some deposits or an enclosure.
struct Request {
  bool containers;
  Params params;
};
Request RandomRequest(std::mt19937& random);

// The report and its parameters, for a trace.
std::string Describe(const Request& request);

// The document without its <Query1> and <Query2> lines, which tell how long
// the statements took.
std::string WithoutTimings(const std::string& doc);

// A connection of its own to the database behind `login`.
std::shared_ptr<OdbcConnection> Open(const sandbox::DatabaseLogin& login);

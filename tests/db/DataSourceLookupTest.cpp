#include "db/version.h"
#include "support/ChildProcess.h"
#include "support/OdbcSandbox.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct EngineCase {
  const char* driver;
  const char* engine;
};

void PrintTo(const EngineCase& c, std::ostream* out) { *out << c.driver; }

class EngineFromDriverNameTest : public testing::TestWithParam<EngineCase> {};

TEST_P(EngineFromDriverNameTest, LastMatchingRowOfTheDriverTableDecides) {
  EXPECT_EQ(EngineFromDriverName(GetParam().driver), GetParam().engine);
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, EngineFromDriverNameTest,
    testing::Values(EngineCase{"SQL Server", "SQLSERVER"}, EngineCase{"ODBC Driver 18 for SQL Server", "SQLSERVER"},
                    EngineCase{"sql server native client", "SQLSERVER"}, EngineCase{"SQLSERVER", ""},
                    EngineCase{"Microsoft Access Driver (*.mdb)", "ACCESS"},
                    EngineCase{"Microsoft Access dBASE Driver", "DBF"}, EngineCase{"InterBase IB7 driver", "INTERBASE"},
                    EngineCase{"IB7 client", "INTERBASE"}, EngineCase{"Adaptive Server Enterprise", "SYBASE"},
                    EngineCase{"Oracle in OraClient12Home1", "ORACLE"}, EngineCase{"MySQL ODBC 8.0 Unicode Driver", "MYSQL"},
                    EngineCase{"SQLite3", ""}, EngineCase{"PostgreSQL Unicode", ""}, EngineCase{"", ""}));

struct LookupCase {
  const char* rule;
  std::vector<sandbox::DataSource> user;
  std::vector<sandbox::DataSource> system;
  const char* alias;
  const char* engine;
};

void PrintTo(const LookupCase& c, std::ostream* out) { *out << c.rule; }

class DriverOdbcLookupTest : public testing::TestWithParam<LookupCase> {};

TEST_P(DriverOdbcLookupTest, UserListFirstThenSystemList) {
  const LookupCase& c = GetParam();
  sandbox::Folder();
  const std::string engine = InChildProcess([&] {
    sandbox::WriteLists(c.user, c.system);
    return Driver_ODBC(c.alias, false);
  });
  EXPECT_EQ(engine, c.engine) << c.rule;
}

INSTANTIATE_TEST_SUITE_P(
    Lists, DriverOdbcLookupTest,
    testing::Values(
        LookupCase{"a user data source hides a system one of the same name",
                   {{"webdorvik", {"Driver=MySQL ODBC 8.0"}}},
                   {{"webdorvik", {"Driver=ODBC Driver 18 for SQL Server"}}},
                   "webdorvik",
                   "MYSQL"},
        LookupCase{"an empty driver in the user list falls through to the system list",
                   {{"webdorvik", {"Driver="}}},
                   {{"webdorvik", {"Driver=ODBC Driver 18 for SQL Server"}}},
                   "webdorvik",
                   "SQLSERVER"},
        LookupCase{"only the system list has it", {}, {{"webdorvik", {"Driver=Oracle 19"}}}, "webdorvik", "ORACLE"},
        LookupCase{"names match ignoring case",
                   {{"WebDorvik", {"Driver=ODBC Driver 18 for SQL Server"}}},
                   {},
                   "WEBDORVIK",
                   "SQLSERVER"},
        LookupCase{"an unlisted data source has no engine",
                   {{"other", {"Driver=ODBC Driver 18 for SQL Server"}}},
                   {},
                   "webdorvik",
                   ""},
        LookupCase{"a known data source with an unknown driver has no engine",
                   {{"webdorvik", {"Driver=SQLite3"}}},
                   {{"webdorvik", {"Driver=ODBC Driver 18 for SQL Server"}}},
                   "webdorvik",
                   ""}));

TEST(So64BitsTest, AnswersFalseForA64BitProcess) {
  if (sizeof(void*) == 8) {
    EXPECT_FALSE(SO64Bits());
  }
}

}  // namespace

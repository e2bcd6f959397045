#pragma once

#include <string>
#include <vector>

// A table (or view) the reports read and the columns their statements
// name, spelled as the statements spell the table.
struct TReportTable {
  std::string name;
  std::vector<std::string> columns;
};

// The six tables of the two reports' statements (ReportKinds.cpp), the
// deposit selection (DepositSelection.cpp), the opening balances
// (Balances.cpp) and the catalogue (Catalogue.cpp). Kept beside those statements: a column a statement starts
// to read belongs here too.
const std::vector<TReportTable>& ReportTables();

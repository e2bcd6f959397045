#pragma once

#include <ostream>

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

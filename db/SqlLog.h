#pragma once

#include "model/StringList.h"

// The process's in-memory log of executed statements: pairs of a time stamp
// ("dd/MM/yyyy - hh:nn:ss", local time) and the statement's text. Before
// each new pair the log is cut down to its last 500 entries, so it never
// holds more than 502.
TStringList& LogsQuerys();

void add_log(const TStringList& sql);

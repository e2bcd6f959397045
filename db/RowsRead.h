#pragma once

#include <cstdint>

// The rows that the cursors of this process have fetched from the database
// since it started, on any thread: the metric of the rows read.
void CountRowsRead(std::uint64_t rows);
std::uint64_t RowsReadSoFar();

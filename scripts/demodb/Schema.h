#pragma once

class SqliteDatabase;

// The tables of the report database. Identifiers are unquoted and text
// columns are varchar(n), so that the same statements serve other engines;
// every n holds the longest value the generator writes, because the
// service's data layer refuses a text longer than its column's declared size.
void CreateTables(SqliteDatabase& database);

// The indexes that the report statements need: movements by deposit and day,
// containers by movement, deposits by enclosure. Made after the rows are in,
// which is faster than keeping them up to date row by row.
void CreateIndexes(SqliteDatabase& database);

// Declared sizes of the text columns.
inline constexpr int kDescripcionSize = 60;
inline constexpr int kFechaSize = 8;
inline constexpr int kTipoSize = 3;
inline constexpr int kOperacionSize = 2;

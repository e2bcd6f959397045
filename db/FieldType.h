#pragma once

#include <cstdint>

// The data type of a column, as a caller names it when asking for a column
// to be added (TImpQuery::verificar_campo). Only ftString, ftInteger,
// ftFloat and ftDateTime have a column type there; the other members exist
// so that callers can name them and be told no.
enum class TFieldType : uint8_t {
  ftUnknown,
  ftString,
  ftSmallint,
  ftInteger,
  ftLargeint,
  ftBoolean,
  ftFloat,
  ftCurrency,
  ftDate,
  ftTime,
  ftDateTime,
  ftMemo,
};

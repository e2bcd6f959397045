#pragma once

#include <sqltypes.h>

#include <string>
#include <string_view>

// Text crosses the ODBC boundary as SQLWCHAR (UTF-16); inside the program it
// is UTF-8. Invalid sequences on either side become U+FFFD.
using SqlWideString = std::basic_string<SQLWCHAR>;

SqlWideString ToSqlWide(std::string_view utf8);
std::string FromSqlWide(const SQLWCHAR* text, std::size_t length);
// Up to the first NUL.
std::string FromSqlWide(const SQLWCHAR* text);

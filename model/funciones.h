#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Texts are UTF-8; the delimiter and the characters that these helpers look
// for are ASCII, so a byte-wise walk finds what a walk by characters finds.

// Field number `i` (from 1) of `s`, fields being separated by `del` outside
// double quotes and by every "|" inside quotes or not. Every double quote is
// removed from the field; `cortar` trims from both ends the characters at or
// below the space. Empty text for an empty `s`, for `i` past the last field
// and for `i` below 1. `escape` has no effect.
std::string saco_campo(const std::string& s, int i, char del, char escape, bool cortar);

// The date value of the text "yyyyMMdd" read by position (characters past
// the eighth are ignored), or 0 when it names no valid date of the years 1
// to 9999. Never fails.
double strYYYYMMDDtodate(const std::string& s);

// The integer reading of request values and deposit lists: leading spaces
// are skipped, an optional "+" or "-" follows, then decimal digits, or
// hexadecimal digits after "$", "x", "X", "0x" or "0X". When the digits run
// to the end of `s` the signed value counts; when anything follows them the
// value read so far counts without its sign ("-3x" reads 3). No digits reads
// 0. A value past 32 bits wraps as 32-bit two's complement ("$FFFFFFFF"
// reads -1, "4294967297" reads 1). Never fails.
int32_t leo_entero(const std::string& s);

// The fields of a comma-separated code list, read the way the deposit list
// of a request is read: field 1 of the rest as saco_campo gives it (the
// delimiter ",", no trimming), then the rest loses as many characters as
// that field has, and one more. A quoted field thus leaves its tail in the
// rest to be read again: "\"1,2\",3" gives "1,2" and ",3".
std::vector<std::string> campos_de_lista(const std::string& lista);

#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Texts of the report document; none depends on the locale.

// "&", "<" and ">" written as entities; everything else unchanged.
std::string XmlEscape(std::string_view text);

// The value in decimal, "-" in front of a negative one.
std::string IntegerText(int32_t value);

// The value rounded to a whole number, halves away from zero, in decimal
// without separators; a negative value that rounds to zero is "-0".
std::string WholeNumberText(double value);

// The time between two date values (days) as "hh:nn:ss": rounded to the
// millisecond, the milliseconds dropped, hours counted modulo 24; a
// negative difference is written as its size.
std::string ElapsedText(double from, double to);

#pragma once

#include <string>

// A date value counts days from 30 December 1899 (day 0); its fraction is the
// time of day. As in the system it replaces, the whole part of a negative
// value is its day and the size of its fraction its time: -1.25 is
// 29 December 1899 at 06:00. Everything but NowDateValue is proleptic
// Gregorian arithmetic, free of locale and time zone.

// The date value of a valid calendar date (month 1 to 12, day within it).
double EncodeDateValue(int year, int month, int day);

// The calendar date of a date value's day; the time of day is ignored.
void DecodeDateValue(double value, int& year, int& month, int& day);

// The day of a date value as "yyyyMMdd"; a year past 9999 takes more digits.
std::string DateValueToYYYYMMDD(double value);

// The same day of the month `months` calendar months later (or earlier), or
// the last day of that month when it is shorter; the time of day is kept.
double IncMonthValue(double value, int months);

// The current local wall-clock time.
double NowDateValue();

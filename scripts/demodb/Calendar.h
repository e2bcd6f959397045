#pragma once

#include <chrono>
#include <string>

// Days of the port calendar.

// The day as the report database holds it: "yyyyMMdd".
std::string DateText(std::chrono::sys_days day);

// How busy the port is on that day, as a share of an ordinary working day:
// Saturdays are quieter, Sundays and the public holidays of 1 January,
// 1 May and 25 December almost still.
double DayActivity(std::chrono::sys_days day);

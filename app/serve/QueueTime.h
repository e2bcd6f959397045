#pragma once

#include <chrono>
#include <optional>
#include <string_view>

// How long a request waited between the web server receiving it and the
// service taking it up, from the receive time that the web server passes in
// the FastCGI parameter WSXML_REQUEST_START (the guide's snippets set it;
// no request header can).
//
// The value is "t=" followed by a number, or the number alone, with spaces
// or tabs around it allowed: digits, optionally a "." and more digits. It
// counts from 1970-01-01 00:00 UTC in microseconds, milliseconds or seconds,
// whichever of them, tried in that order, gives a time after 2000-01-01:
//   nginx's $msec       "t=1702312345.123"    seconds with milliseconds
//   Apache's %t         "t=1702312345123456"  microseconds
//   milliseconds        "1702312345123"
//   seconds             "1702312345"
// A fraction counts down to the microsecond; digits beyond it are dropped.
//
// Answers the time from the receive time to `now`, in whole milliseconds.
// A receive time ahead of `now` by at most kClockSkewAllowance (the web
// server's clock a little ahead of the service's) counts as no wait.
// Answers nothing, never fails, for a value that is not a receive time:
// empty, not of the form above, before 2000-01-01, or further ahead of
// `now` than the allowance. A receive time behind `now` always counts as
// waiting: the web server and the service must read the same clock (one
// host, or hosts kept in step).
std::optional<std::chrono::milliseconds> TimeInQueue(std::string_view value,
                                                     std::chrono::system_clock::time_point now);

// How far ahead of the service's clock a receive time may be and still
// count as no wait.
inline constexpr std::chrono::seconds kClockSkewAllowance{60};

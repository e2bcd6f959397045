#pragma once

// The driver manager converts the wide text of the program to the narrow
// text of drivers without wide entry points (the SQLite driver is one) by
// the process's character type. This makes that UTF-8 (C.UTF-8, else
// en_US.UTF-8) when it is not, so that non-ASCII letters reach such drivers
// intact. It changes the locale of the whole process, which is not safe
// while other threads run: a program calls it first thing in main, before
// it starts any thread or makes any ODBC handle.
void UseUtf8ForNarrowDrivers();

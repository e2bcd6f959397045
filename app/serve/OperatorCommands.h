#pragma once

#include <optional>

// The commands an operator gives the program from a shell: --version,
// --help and --check (DataSourceCheck.h). A web server never reaches them:
// under a web server the arguments are ignored, whatever they are, because
// some servers pass words of the query string there.

// Runs the command of the arguments and answers the process's exit code:
// 0 when it succeeded, 1 when --check found a fault, 2 for an argument that
// is no command (a message and a hint on standard error). Answers nothing,
// and does nothing, when there are no arguments or a web server started the
// process: the program then serves.
std::optional<int> RunOperatorCommand(int argc, char** argv);

#pragma once

#include <exception>
#include <string>

// The readable name of the exception's dynamic type, such as
// "std::runtime_error"; the compiler's own name when it cannot be demangled.
std::string ExceptionClassName(const std::exception& error);

#pragma once

#include <string>

// The readable name of a type from the compiler's own (`typeid(...).name()`),
// such as "std::runtime_error"; the compiler's name when it cannot be
// demangled.
std::string ReadableTypeName(const char* mangled);

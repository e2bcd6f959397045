#include "model/TypeName.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

std::string ReadableTypeName(const char* mangled) {
  int status = 0;
  const std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                              &std::free);
  return status == 0 && demangled ? std::string(demangled.get()) : std::string(mangled);
}

#include "app/http/ExceptionName.h"

#include "model/TypeName.h"

#include <typeinfo>

std::string ExceptionClassName(const std::exception& error) { return ReadableTypeName(typeid(error).name()); }

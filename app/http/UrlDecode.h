#pragma once

#include <string>
#include <string_view>

// One name or value of a query string as the bytes the client meant: "+" is
// a space and "%" with two hex digits is the byte they give. A "%" not
// followed by two hex digits stays as it is. The result need not be UTF-8.
std::string UrlDecode(std::string_view encoded);

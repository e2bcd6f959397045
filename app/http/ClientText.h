#pragma once

#include <string>
#include <string_view>

// Text a client sent (a decoded query field, the path info) as UTF-8. The
// bytes are taken as UTF-8 when they are well-formed UTF-8; otherwise the
// client is taken to speak Windows-1252, the code page of the service's
// clients, and every byte is read in it.
std::string ClientTextToUtf8(std::string_view bytes);

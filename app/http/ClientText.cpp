#include "app/http/ClientText.h"

#include "app/http/Windows1252.h"
#include "model/Utf8.h"

std::string ClientTextToUtf8(std::string_view bytes) {
  return IsValidUtf8(bytes) ? std::string(bytes) : Windows1252ToUtf8(bytes);
}

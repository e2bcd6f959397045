#include "app/http/UrlDecode.h"

#include <cstddef>

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string UrlDecode(std::string_view encoded) {
  std::string decoded;
  decoded.reserve(encoded.size());
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    const char c = encoded[i];
    const bool escape = c == '%' && i + 2 < encoded.size() && HexValue(encoded[i + 1]) >= 0 &&
                        HexValue(encoded[i + 2]) >= 0;
    if (escape) {
      decoded += static_cast<char>(HexValue(encoded[i + 1]) * 16 + HexValue(encoded[i + 2]));
      i += 2;
    } else {
      decoded += c == '+' ? ' ' : c;
    }
  }
  return decoded;
}

#include "app/http/Windows1252.h"

#include <array>
#include <cstddef>
#include <optional>

#include "model/Utf8.h"

namespace {

constexpr char32_t kUndefined = 0;

// The characters of bytes 0x80 to 0x9F; kUndefined where the code page has none.
constexpr std::array<char32_t, 32> kBytes80To9F = {
    0x20AC, kUndefined, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030,     0x0160, 0x2039, 0x0152, kUndefined, 0x017D, kUndefined,
    kUndefined, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122,     0x0161, 0x203A, 0x0153, kUndefined, 0x017E, 0x0178,
};

std::optional<unsigned char> Windows1252ByteOf(char32_t codePoint) {
  if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) {
    return static_cast<unsigned char>(codePoint);
  }
  for (std::size_t i = 0; i < kBytes80To9F.size(); ++i) {
    if (kBytes80To9F[i] != kUndefined && kBytes80To9F[i] == codePoint) {
      return static_cast<unsigned char>(0x80 + i);
    }
  }
  return std::nullopt;
}

char32_t CodePointOf(unsigned char byte) {
  if (byte < 0x80 || byte >= 0xA0) return byte;
  const char32_t codePoint = kBytes80To9F[byte - 0x80];
  return codePoint == kUndefined ? char32_t{0xFFFD} : codePoint;
}

}  // namespace

std::string Utf8ToWindows1252(std::string_view utf8) {
  std::string bytes(utf8);
  ConvertUtf8ToWindows1252(bytes);
  return bytes;
}

void ConvertUtf8ToWindows1252(std::string& text) {
  // Every character read takes at least one byte and is written as one, so
  // writing never overtakes reading.
  const std::string_view utf8(text);
  std::size_t pos = 0;
  std::size_t written = 0;
  while (pos < utf8.size()) {
    const std::optional<char32_t> codePoint = NextUtf8CodePoint(utf8, pos);
    const std::optional<unsigned char> byte = codePoint ? Windows1252ByteOf(*codePoint) : std::nullopt;
    text[written++] = byte ? static_cast<char>(*byte) : '?';
  }
  text.resize(written);
}

std::string Windows1252ToUtf8(std::string_view windows1252) {
  std::string utf8;
  utf8.reserve(windows1252.size());
  for (const char byte : windows1252) AppendUtf8(utf8, CodePointOf(static_cast<unsigned char>(byte)));
  return utf8;
}

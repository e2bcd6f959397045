// The Windows-1252 conversions of answers and client text, in a new string
// and in place, and the UTF-8 reading beneath them.
//
// Input: any bytes, read both as UTF-8 and as Windows-1252.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "app/http/Windows1252.h"
#include "model/Utf8.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The byte of every character of the code page, from the 251 defined bytes
// read as UTF-8 one by one; checks that they give 251 different characters,
// and that the bytes 0x00 to 0x7F and 0xA0 to 0xFF give their own code
// points.
std::map<std::string, unsigned char> CodePage() {
  std::map<std::string, unsigned char> bytes;
  for (int b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    const std::string utf8 = Windows1252ToUtf8(std::string_view(&byte, 1));
    FUZZ_CHECK(IsWellFormedUtf8(utf8) && Utf8CharacterCount(utf8) == 1);
    std::size_t pos = 0;
    const char32_t c = *NextUtf8CodePoint(utf8, pos);
    if (IsUndefinedInWindows1252(static_cast<unsigned char>(b))) {
      FUZZ_CHECK(c == kReplacement);
      continue;
    }
    FUZZ_CHECK(b < 0x80 || b >= 0xA0 ? c == static_cast<char32_t>(b) : (c > 0xFF && c != kReplacement));
    FUZZ_CHECK(bytes.emplace(utf8, static_cast<unsigned char>(b)).second);
  }
  FUZZ_CHECK(bytes.size() == 251);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const std::map<std::string, unsigned char> kCodePage = CodePage();
  const std::string_view input = InputText(data, size);

  // The UTF-8 reader against the reference: the same verdict, and a walk
  // that steps over well-formed characters whole and over other bytes one
  // at a time.
  FUZZ_CHECK(IsValidUtf8(input) == IsWellFormedUtf8(input));
  std::string expected;
  std::size_t pos = 0;
  while (pos < input.size()) {
    const std::size_t start = pos;
    const std::optional<char32_t> c = NextUtf8CodePoint(input, pos);
    FUZZ_CHECK(pos > start);
    const std::string_view read = input.substr(start, pos - start);
    FUZZ_CHECK(c.has_value() == IsWellFormedUtf8(read));
    FUZZ_CHECK(c.has_value() || pos == start + 1);
    if (!c) {
      expected += '?';
    } else {
      const auto byte = kCodePage.find(std::string(read));
      expected += byte == kCodePage.end() ? '?' : static_cast<char>(byte->second);
    }
  }
  // One byte for every character, "?" for those the code page lacks and for
  // every byte of ill-formed UTF-8.
  const std::string windows1252 = Utf8ToWindows1252(input);
  FUZZ_CHECK(windows1252 == expected);
  std::string inPlace(input);
  ConvertUtf8ToWindows1252(inPlace);
  FUZZ_CHECK(inPlace == expected);
  if (IsWellFormedUtf8(input)) FUZZ_CHECK(windows1252.size() == Utf8CharacterCount(input));

  // Read as Windows-1252: one character for every byte, and back again.
  const std::string utf8 = Windows1252ToUtf8(input);
  FUZZ_CHECK(IsWellFormedUtf8(utf8));
  FUZZ_CHECK(Utf8CharacterCount(utf8) == input.size());
  std::string back(input);
  for (char& c : back)
    if (IsUndefinedInWindows1252(static_cast<unsigned char>(c))) c = '?';
  FUZZ_CHECK(Utf8ToWindows1252(utf8) == back);
  return 0;
}

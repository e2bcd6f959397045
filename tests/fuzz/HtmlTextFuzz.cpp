// The escaping of texts put into the error pages: HtmlEscape and
// HtmlEscapeToAscii.
//
// Input: the text to escape, any bytes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/http/HtmlText.h"
#include "model/Utf8.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendCodePoint(std::string& text, char32_t c) {
  if (c < 0x80) {
    text += static_cast<char>(c);
    return;
  }
  const int tail = c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;
  static constexpr unsigned char kLead[] = {0, 0xC0, 0xE0, 0xF0};
  text += static_cast<char>(kLead[tail] | (c >> (6 * tail)));
  for (int k = tail - 1; k >= 0; --k) text += static_cast<char>(0x80 | ((c >> (6 * k)) & 0x3F));
}

// The text with its character references read back: the five that escape
// ASCII, and, when `numeric`, decimal ones of characters past ASCII that
// are Unicode scalar values. False for any other "&".
bool Unescaped(std::string_view html, bool numeric, std::string& text) {
  static constexpr std::pair<std::string_view, char> kNamed[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
  text.clear();
  std::size_t i = 0;
  while (i < html.size()) {
    if (html[i] != '&') {
      text += html[i++];
      continue;
    }
    const std::string_view rest = html.substr(i);
    bool named = false;
    for (const auto& [reference, c] : kNamed) {
      if (rest.starts_with(reference)) {
        text += c;
        i += reference.size();
        named = true;
        break;
      }
    }
    if (named) continue;
    if (!numeric || !rest.starts_with("&#")) return false;
    const std::size_t end = rest.find(';');
    if (end == std::string_view::npos || end == 2 || end > 9) return false;
    char32_t c = 0;
    for (const char digit : rest.substr(2, end - 2)) {
      if (digit < '0' || digit > '9') return false;
      c = c * 10 + static_cast<char32_t>(digit - '0');
    }
    if (c < 0x80 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    AppendCodePoint(text, c);
    i += end + 1;
  }
  return true;
}

bool IsRefusedControl(char32_t c) {
  return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || (c >= 0x7F && c <= 0x9F);
}

// The characters HtmlEscapeToAscii writes: U+FFFD for every byte that does
// not start a well-formed character and for every refused control.
std::string ExpectedCharacters(std::string_view utf8) {
  std::string text;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const std::optional<char32_t> c = NextUtf8CodePoint(utf8, pos);
    AppendCodePoint(text, !c || IsRefusedControl(*c) ? kReplacement : *c);
  }
  return text;
}

bool HoldsRefusedControl(std::string_view utf8) {
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (IsRefusedControl(byte)) return true;
    // U+0080 to U+009F in UTF-8.
    if (byte == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view input = InputText(data, size);
  std::string text;

  const std::string html = HtmlEscape(input);
  FUZZ_CHECK(html.find_first_of("<>\"'") == std::string::npos);
  FUZZ_CHECK(Unescaped(html, false, text));
  FUZZ_CHECK(text == input);

  const std::string ascii = HtmlEscapeToAscii(input);
  for (const char c : ascii) {
    const auto byte = static_cast<unsigned char>(c);
    FUZZ_CHECK(byte < 0x7F && (byte >= 0x20 || c == '\t' || c == '\n' || c == '\r'));
  }
  FUZZ_CHECK(ascii.find_first_of("<>\"'") == std::string::npos);
  FUZZ_CHECK(Unescaped(ascii, true, text));
  FUZZ_CHECK(IsWellFormedUtf8(text));
  FUZZ_CHECK(text == ExpectedCharacters(input));
  if (IsWellFormedUtf8(input) && !HoldsRefusedControl(input)) FUZZ_CHECK(text == input);
  return 0;
}

#include "app/http/HtmlText.h"

#include <cstddef>
#include <optional>

#include "model/Utf8.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendEscaped(std::string& html, char c) {
  switch (c) {
    case '&': html += "&amp;"; break;
    case '<': html += "&lt;"; break;
    case '>': html += "&gt;"; break;
    case '"': html += "&quot;"; break;
    case '\'': html += "&#39;"; break;
    default: html += c;
  }
}

bool IsAllowedControl(char32_t c) { return c == '\t' || c == '\n' || c == '\r'; }

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

std::string HtmlEscape(std::string_view text) {
  std::string html;
  html.reserve(text.size());
  for (const char c : text) AppendEscaped(html, c);
  return html;
}

std::string HtmlEscapeToAscii(std::string_view utf8) {
  std::string html;
  html.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    char32_t c = NextUtf8CodePoint(utf8, pos).value_or(kReplacement);
    if (IsControl(c) && !IsAllowedControl(c)) c = kReplacement;
    if (c < 0x80) {
      AppendEscaped(html, static_cast<char>(c));
    } else {
      html += "&#" + std::to_string(static_cast<unsigned long>(c)) + ';';
    }
  }
  return html;
}

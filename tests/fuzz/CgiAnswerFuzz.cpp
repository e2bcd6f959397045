// The answers of a CGI call: the header block, its length field and the
// body, for the success answer (whole, and its header alone) and the two
// error answers.
//
// Input: the server protocol, a line feed, a second text (the content type,
// the error page's path info or exception class), a line feed, then the
// content or error message; such as "HTTP/1.1\ntext/xml\n<?xml ...".

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/http/CgiAnswer.h"
#include "app/http/ErrorPage.h"
#include "app/http/Windows1252.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

std::string_view NextLine(std::string_view& rest) {
  const std::size_t end = rest.find('\n');
  const std::string_view line = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return line;
}

// Checks the answer's header block and answers its body.
std::string_view CheckedBody(std::string_view answer, std::string_view serverProtocol, std::string_view status) {
  if (serverProtocol.empty()) return answer;
  const std::size_t blank = answer.find("\r\n\r\n");
  FUZZ_CHECK(blank != std::string_view::npos);
  const std::string_view header = answer.substr(0, blank + 2);
  const std::string_view body = answer.substr(blank + 4);

  // Four lines ending in CR LF, with no other control character.
  std::size_t lines = 0;
  for (std::size_t i = 0; i < header.size(); ++i) {
    const auto byte = static_cast<unsigned char>(header[i]);
    if (header[i] == '\r') {
      FUZZ_CHECK(i + 1 < header.size() && header[i + 1] == '\n');
      ++lines;
      ++i;
    } else {
      FUZZ_CHECK(byte >= 0x20 && byte != 0x7F);
    }
  }
  FUZZ_CHECK(lines == 4);
  FUZZ_CHECK(header.starts_with("Status: " + std::string(status)));
  FUZZ_CHECK(header.find("\r\nContent-Type: ") != std::string_view::npos);
  const std::string length = "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nContent:\r\n";
  FUZZ_CHECK(header.ends_with(length));
  return body;
}

// Markup of an error page: its "<"s. Inserted texts must add none.
std::size_t Tags(std::string_view page) { return static_cast<std::size_t>(std::count(page.begin(), page.end(), '<')); }

void CheckErrorPage(std::string_view page, std::string_view emptyPage) {
  for (const char c : page) FUZZ_CHECK(static_cast<unsigned char>(c) < 0x80);
  FUZZ_CHECK(Tags(page) == Tags(emptyPage));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string_view rest = InputText(data, size);
  const std::string_view protocol = NextLine(rest);
  const std::string_view second = NextLine(rest);
  const std::string_view content = rest;

  const std::string success = SuccessAnswer(protocol, second, content);
  const std::string body = Utf8ToWindows1252(content);
  FUZZ_CHECK(CheckedBody(success, protocol, "200 OK") == body);
  // The header alone, for a body converted apart, is the same.
  FUZZ_CHECK(SuccessHeader(protocol, second, body.size()) + body == success);

  const std::string actionPage = ActionErrorPage(content, second);
  CheckErrorPage(actionPage, ActionErrorPage("", ""));
  const std::string actionError = ActionErrorAnswer(protocol, content, second);
  FUZZ_CHECK(CheckedBody(actionError, protocol, "500 Internal Server Error\r\n") == actionPage);

  const std::string serverPage = ServerErrorPage(second, content);
  CheckErrorPage(serverPage, ServerErrorPage("", ""));
  const std::string serverError = ServerErrorAnswer(protocol, second, content);
  FUZZ_CHECK(CheckedBody(serverError, protocol, "500 ") == serverPage);
  return 0;
}

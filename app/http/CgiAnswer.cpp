#include "app/http/CgiAnswer.h"

#include "app/http/ErrorPage.h"
#include "app/http/Windows1252.h"

namespace {

std::string HeaderValue(std::string_view text) {
  std::string value(text);
  for (char& c : value) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return value;
}

// `extraLines`: whole header lines, each ended by CR LF, that go before the
// line "Content:".
std::string Header(std::string_view serverProtocol, std::string_view status, std::string_view contentType,
                   std::size_t bodyBytes, std::string_view extraLines = {}) {
  if (serverProtocol.empty()) return {};
  std::string header;
  header += "Status: " + HeaderValue(status) + "\r\n";
  header += "Content-Type: " + HeaderValue(contentType) + "\r\n";
  header += "Content-Length: " + std::to_string(bodyBytes) + "\r\n";
  header += extraLines;
  header += "Content:\r\n";
  header += "\r\n";
  return Utf8ToWindows1252(header);
}

std::string Answer(std::string_view serverProtocol, std::string_view status, std::string_view contentType,
                   std::string_view body, std::string_view extraLines = {}) {
  const std::string bytes = Utf8ToWindows1252(body);
  return Header(serverProtocol, status, contentType, bytes.size(), extraLines) + bytes;
}

}  // namespace

std::string SuccessAnswer(std::string_view serverProtocol, std::string_view contentType,
                          std::string_view content) {
  return Answer(serverProtocol, "200 OK", contentType, content);
}

std::string SuccessHeader(std::string_view serverProtocol, std::string_view contentType, std::size_t bodyBytes) {
  return Header(serverProtocol, "200 OK", contentType, bodyBytes);
}

std::string ActionErrorAnswer(std::string_view serverProtocol, std::string_view message,
                              std::string_view pathInfo) {
  return Answer(serverProtocol, "500 Internal Server Error", "text/html", ActionErrorPage(message, pathInfo));
}

std::string ServerErrorAnswer(std::string_view serverProtocol, std::string_view className,
                              std::string_view message) {
  return Answer(serverProtocol, "500 " + std::string(message), "text/html", ServerErrorPage(className, message));
}

std::string ServiceBusyAnswer(std::string_view serverProtocol, int retryAfterSeconds, std::string_view message) {
  return Answer(serverProtocol, "503 Service Unavailable", "text/html", ServiceBusyPage(message),
                "Retry-After: " + std::to_string(retryAfterSeconds) + "\r\n");
}

std::string PlainAnswer(std::string_view serverProtocol, std::string_view status, std::string_view contentType,
                        std::string_view body) {
  return Answer(serverProtocol, status, contentType, body);
}

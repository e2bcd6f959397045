#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The answers a CGI call can give, as the bytes to write on standard
// output. Each is a header block (Status, Content-Type, Content-Length, the
// line "Content:", an empty line; CR LF line ends) and the body, all of it
// converted from UTF-8 to Windows-1252; Content-Length counts the bytes of
// the converted body. With an empty server protocol the answer is the body
// alone. Control characters in a header value are written as spaces, so no
// text can end the header block early.

// Status "200 OK" with the action's content type and content.
std::string SuccessAnswer(std::string_view serverProtocol, std::string_view contentType,
                          std::string_view content);
// The header block of that answer for a body already converted, of
// `bodyBytes` bytes; empty with an empty server protocol.
std::string SuccessHeader(std::string_view serverProtocol, std::string_view contentType, std::size_t bodyBytes);

// Status "500 Internal Server Error", text/html, the page of ActionErrorPage.
std::string ActionErrorAnswer(std::string_view serverProtocol, std::string_view message,
                              std::string_view pathInfo);

// Status "500 " followed by the message, text/html, the page of
// ServerErrorPage.
std::string ServerErrorAnswer(std::string_view serverProtocol, std::string_view className,
                              std::string_view message);

// Status "503 Service Unavailable" with a Retry-After header of
// `retryAfterSeconds` (before the line "Content:"), text/html, the page of
// ServiceBusyPage.
std::string ServiceBusyAnswer(std::string_view serverProtocol, int retryAfterSeconds, std::string_view message);

// Status `status` (such as "200 OK"), the content type and the body as
// given (ASCII text of the service's own: the status paths' answers).
std::string PlainAnswer(std::string_view serverProtocol, std::string_view status, std::string_view contentType,
                        std::string_view body);

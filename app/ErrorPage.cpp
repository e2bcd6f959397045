#include "app/ErrorPage.h"

#include "app/HtmlText.h"

namespace {

std::string Page(std::string_view heading, std::string_view firstLabel, std::string_view first,
                 std::string_view secondLabel, std::string_view second) {
  std::string page;
  page += "<!DOCTYPE html>\r\n";
  page += "<html><head><meta charset=\"utf-8\"><title>";
  page += heading;
  page += "</title></head>\r\n<body><h1>";
  page += heading;
  page += "</h1>\r\n<p>";
  page += firstLabel;
  page += ": ";
  page += HtmlEscapeToAscii(first);
  page += "</p>\r\n<p>";
  page += secondLabel;
  page += ": ";
  page += HtmlEscapeToAscii(second);
  page += "</p>\r\n</body></html>\r\n";
  return page;
}

}  // namespace

std::string ActionErrorPage(std::string_view message, std::string_view pathInfo) {
  return Page("Internal Application Error", "Message", message, "Path info", pathInfo);
}

std::string ServerErrorPage(std::string_view className, std::string_view message) {
  return Page("Internal Server Error 500", "Exception class", className, "Message", message);
}

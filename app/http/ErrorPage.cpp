#include "app/http/ErrorPage.h"

#include "app/http/HtmlText.h"

namespace {

// A page of a heading and paragraphs given as HTML.
std::string Page(std::string_view heading, std::string_view paragraphs) {
  std::string page;
  page += "<!DOCTYPE html>\r\n";
  page += "<html><head><meta charset=\"utf-8\"><title>";
  page += heading;
  page += "</title></head>\r\n<body><h1>";
  page += heading;
  page += "</h1>\r\n";
  page += paragraphs;
  page += "</body></html>\r\n";
  return page;
}

std::string Paragraph(std::string_view label, std::string_view text) {
  std::string paragraph = "<p>";
  if (!label.empty()) paragraph += std::string(label) + ": ";
  return paragraph + HtmlEscapeToAscii(text) + "</p>\r\n";
}

}  // namespace

std::string ActionErrorPage(std::string_view message, std::string_view pathInfo) {
  return Page("Internal Application Error", Paragraph("Message", message) + Paragraph("Path info", pathInfo));
}

std::string ServerErrorPage(std::string_view className, std::string_view message) {
  return Page("Internal Server Error 500", Paragraph("Exception class", className) + Paragraph("Message", message));
}

std::string ServiceBusyPage(std::string_view message) { return Page("Service Unavailable", Paragraph({}, message)); }

#pragma once

#include <string>
#include <string_view>

// The HTML pages of the error answers. Every inserted text is escaped;
// the pages are ASCII alone, so they read the same whether taken as UTF-8,
// which they declare, or as Windows-1252, in which they are sent.

// The page of an error raised by an action.
std::string ActionErrorPage(std::string_view message, std::string_view pathInfo);

// The page of an error raised outside an action.
std::string ServerErrorPage(std::string_view className, std::string_view message);

// The page of a request refused because the service is busy.
std::string ServiceBusyPage(std::string_view message);

#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The name=value fields of a query string. Entries are split at "&"; an
// entry is split at its first "=", and one without "=" is all name with an
// empty value. Names and values are URL-decoded and held as UTF-8 (see
// ClientTextToUtf8 for bytes that are not UTF-8). Empty entries are dropped.
class TQueryFields {
public:
  explicit TQueryFields(std::string queryString = {});

  // The value of the first field whose name equals `name`, ASCII letters
  // compared without regard to case; empty text when there is none.
  std::string Values(std::string_view name) const;

private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

// The request of one CGI call. QueryFields is parsed from the query string
// when the request is built; changing QueryString later does not change it.
// PathInfo is held as UTF-8 like the query fields; the other texts are as
// the web server gave them.
class TWebRequest {
public:
  TWebRequest() = default;
  TWebRequest(std::string queryString, std::string pathInfo, std::string serverProtocol,
              std::string requestMethod);

  // From QUERY_STRING, PATH_INFO, SERVER_PROTOCOL and REQUEST_METHOD; an
  // unset variable counts as empty.
  static TWebRequest FromEnvironment();

  std::string QueryString;
  std::string PathInfo;
  std::string ServerProtocol;
  std::string RequestMethod;
  TQueryFields QueryFields;
};

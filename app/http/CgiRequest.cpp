#include "app/http/CgiRequest.h"

#include <cstddef>
#include <cstdlib>

#include "app/http/ClientText.h"
#include "app/http/UrlDecode.h"
#include "model/AsciiText.h"

namespace {

std::string DecodedField(std::string_view encoded) { return ClientTextToUtf8(UrlDecode(encoded)); }

std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

}  // namespace

TQueryFields::TQueryFields(std::string queryString) {
  std::string_view rest = queryString;
  while (!rest.empty()) {
    const std::size_t ampersand = rest.find('&');
    const std::string_view entry = rest.substr(0, ampersand);
    rest = ampersand == std::string_view::npos ? std::string_view() : rest.substr(ampersand + 1);
    if (entry.empty()) continue;

    const std::size_t equals = entry.find('=');
    const std::string_view name = entry.substr(0, equals);
    const std::string_view value = equals == std::string_view::npos ? std::string_view() : entry.substr(equals + 1);
    fields_.emplace_back(DecodedField(name), DecodedField(value));
  }
}

std::string TQueryFields::Values(std::string_view name) const {
  for (const auto& [fieldName, value] : fields_) {
    if (EqualsIgnoringAsciiCase(fieldName, name)) return value;
  }
  return {};
}

TWebRequest::TWebRequest(std::string queryString, std::string pathInfo, std::string serverProtocol,
                         std::string requestMethod)
    : QueryString(std::move(queryString)),
      PathInfo(ClientTextToUtf8(pathInfo)),
      ServerProtocol(std::move(serverProtocol)),
      RequestMethod(std::move(requestMethod)),
      QueryFields(QueryString) {}

TWebRequest TWebRequest::FromEnvironment() {
  return TWebRequest(EnvironmentValue("QUERY_STRING"), EnvironmentValue("PATH_INFO"),
                     EnvironmentValue("SERVER_PROTOCOL"), EnvironmentValue("REQUEST_METHOD"));
}

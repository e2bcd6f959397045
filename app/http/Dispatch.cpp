#include "app/http/Dispatch.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "model/AsciiText.h"

namespace {

std::string_view ComparedPath(std::string_view path) { return path == "/" ? std::string_view() : path; }

}  // namespace

const TWebActionItem& FindAction(const std::vector<TWebActionItem>& actions, std::string_view pathInfo) {
  const auto matching = std::ranges::find_if(actions, [pathInfo](const TWebActionItem& action) {
    return EqualsIgnoringAsciiCase(ComparedPath(action.PathInfo), ComparedPath(pathInfo));
  });
  if (matching != actions.end()) return *matching;

  const auto fallback = std::ranges::find_if(actions, &TWebActionItem::Default);
  if (fallback != actions.end()) return *fallback;
  throw std::runtime_error("No action answers the path \"" + std::string(pathInfo) + "\" and none is the default");
}

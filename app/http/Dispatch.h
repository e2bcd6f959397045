#pragma once

#include <string_view>
#include <vector>

#include "app/http/WebModule.h"

// The action that answers a path info: the first in table order whose
// PathInfo equals it, over the whole text and ASCII letters compared without
// regard to case, "/" counting as empty on either side; when none does, the
// first item marked Default. Throws std::runtime_error when there is neither.
const TWebActionItem& FindAction(const std::vector<TWebActionItem>& actions, std::string_view pathInfo);

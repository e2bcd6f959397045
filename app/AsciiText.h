#pragma once

#include <string_view>

// Equal texts when ASCII letters are compared without regard to case; every
// other byte must match exactly.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

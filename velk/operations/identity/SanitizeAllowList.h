#pragma once
// Drive models whose sanitize support is trusted without the vendor
// sanitize page: two capital letters, four digits, five capital letters. An
// empty text ends the list.

#include <string>

namespace Operations {

extern const std::string SanitizeAllowList[20];

}  // namespace Operations

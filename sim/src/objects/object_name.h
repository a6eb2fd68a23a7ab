// Device object names compare ignoring ASCII case, with or without the
// "\\.\" or "\\?\" prefix, and with or without one trailing "\" (a volume's
// name and its root).
#pragma once

#include <string>
#include <string_view>

namespace sim {

std::string objectKey(std::string_view name);

} // namespace sim

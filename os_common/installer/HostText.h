#pragma once

#include <cstddef>
#include <string>

#include "platform/types.h"

namespace Ostrel {

// Line ends for the host: every LF not already preceded by CR becomes CR LF.
std::string toHostLineEnds(const std::string& text);

// Copies text into a host buffer whose size, in units, counts the
// terminator: min(length, size - 1) units and a zero unit. A null buffer or a
// size of 0 gets nothing. Answers the number of units copied.
size_t copyToHostBuffer(const std::u16string& text, WCHAR* buffer, DWORD size);

} // namespace Ostrel

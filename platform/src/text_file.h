// Whole text files of the simulated machine, for the readers of INF and
// profile files.
#pragma once

#include <string>

#include "platform/types.h"

namespace plat::detail {

// Reads the file and decodes it: UTF-16 little-endian or UTF-8 after their
// byte-order marks, Windows-1252 otherwise. False with the last error set.
bool readTextFile(LPCWSTR path, std::u16string* text);

} // namespace plat::detail

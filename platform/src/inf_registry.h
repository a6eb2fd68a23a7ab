// The registry lines of INF sections, shared by the section and service
// installs of the setup API.
#pragma once

#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/setup_inf.h"

namespace plat::detail {

// The line's field; empty when the line has no such field.
std::u16string infField(const INFCONTEXT& line, DWORD field);

// The fields from 1 on of every line of `key` in the section, in order.
std::vector<std::u16string> infListFields(HINF inf, PCWSTR section, PCWSTR key);

// Checks the registry lines that the AddReg and DelReg lines of `section`
// name, then writes them with HKR standing for `relativeRoot`.
// ERROR_SUCCESS or the first error; nothing is written when a line is
// refused by the check.
DWORD installRegistryLines(HINF inf, PCWSTR section, HKEY relativeRoot);

} // namespace plat::detail

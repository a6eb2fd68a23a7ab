#pragma once

#include "platform/types.h"

// 1 when the registry's product-suite list ("ProductSuite" of
// "System\CurrentControlSet\Control\ProductOptions", a multi-string) holds
// the name exactly (case-sensitive); else 0.
int IsProductSuiteInstalled(const char* suiteName);
// Non-zero when the system reports the terminal-server suite; 0 on systems
// of major version 4 or less and when the version check cannot be found.
int IsTerminalServerSuite();

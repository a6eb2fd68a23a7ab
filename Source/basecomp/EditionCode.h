#pragma once

#include <cstdint>

#include "platform/types.h"

// The edition mask of a package's edition word, compared after
// lower-casing: an empty or missing word 0xFFFF (any edition), a word
// outside the table 0 (no running system).
uint16_t ParseEditionCode(const WCHAR* word);

// The running system's edition mask from the product type GetProductInfo
// answers and whether the system is an R2 release.
uint16_t GetCurrentEditionCode(DWORD productType);

#pragma once
// The nominal ("marketing") capacity of a drive in blocks, from the block
// count it reports.

#include <string>

#include "velk/core/Map.h"

namespace Core {
class Device;
}

// Reported block count text to nominal block count text; filled on first use
// (when empty) with the known drive sizes, then only read.
extern Common::map<std::string, std::string> MarketingBlocksMap;

// The nominal block count of the drive's ATTR_NAME_TOTAL_BLOCKS in decimal:
// the table's value for a known count, else the count's size in bytes (with
// ATTR_NAME_BLOCK_SIZE, 512 when absent or 0) to one decimal of its
// thousands unit, taken in binary units, in blocks, rounded up past the next
// multiple of ten. Empty text when the drive has no block count, or when the
// count is no number whose nominal count fits 64 bits.
std::string GetMarketingBlocks(Core::Device& drive);

// MODE SENSE(10) answers assembled from a device kind's mode pages.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/scsi.h"

namespace sim::scsi {

struct ModePage {
    uint8_t code;
    std::vector<uint8_t> current;     // the whole page, header included
    std::vector<uint8_t> changeable;  // same length: the bits MODE SELECT may change
};

struct BlockDescriptor {
    uint64_t blocks;
    uint32_t blockLength;
};

Result modeSense10(const Command& command, const std::vector<ModePage>& pages, const BlockDescriptor& block);

} // namespace sim::scsi

// A device identification page (VPD 0x83) whose only designator is a SCSI
// name string of the logical unit (code set UTF-8), NUL-padded to a multiple
// of four bytes, as a machine description gives it raw.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/hex_text.h"

namespace testsupport {

inline std::string nameStringPage(const std::string& name)
{
    std::vector<uint8_t> designator(name.begin(), name.end());
    designator.resize((designator.size() + 4) / 4 * 4, 0);
    std::vector<uint8_t> page = {0x00, 0x83, 0x00, static_cast<uint8_t>(designator.size() + 4),
                                 0x03, 0x08, 0x00, static_cast<uint8_t>(designator.size())};
    page.insert(page.end(), designator.begin(), designator.end());
    return hexText(page);
}

}  // namespace testsupport

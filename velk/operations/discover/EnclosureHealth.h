#pragma once
// The health texts of a box as its bus parameters report them: fans, power
// supplies and temperature from the fault, temperature and valid flags, and
// the overall status they give. A fan or temperature status the box marks
// not valid is empty text and counts for nothing.

#include <cstdint>
#include <string>

namespace Operations {

struct EnclosureHealth {
    std::string fan;
    std::string powerSupply;
    std::string temperature;
    std::string overall;
};

// The texts of one box from its fault (byte 107), temperature (108) and
// valid (109) flags; a critical condition outranks a degraded one.
EnclosureHealth ReadEnclosureHealth(uint8_t faultFlags, uint8_t temperatureFlags, uint8_t validFlags);

// The overall status of texts merged from several boxes: degraded when a
// merged text is degraded, else critical when one is critical, else the
// last box's own overall status (kept in `merged`).
std::string MergedOverallStatus(const EnclosureHealth& merged);

}  // namespace Operations

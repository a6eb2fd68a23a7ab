#pragma once
// What the NVRAM flash and the NVRAM read share: the probe of the
// controller's two buses for an NVRAM, the I2C id capability it fills, the
// filter steps both operations take, and the commands that reach an NVRAM.

#include <cstdint>

#include "velk/commands/ControllerCommandTemplates.h"
#include "velk/commands/ControllerFlashTraits.h"
#include "velk/core/Capability.h"
#include "velk/core/Device.h"
#include "velk/core/FilterReturn.h"
#include "velk/core/SharedPtr.h"

namespace Operations {

// The NVRAM of an I2C id; a write sets the write mark.
inline constexpr uint32_t NvramSelector(uint8_t i2cId, bool write)
{
    return static_cast<uint32_t>(i2cId) << 24 | (write ? 0x10000u : 0u);
}

// An NVRAM read of `length` bytes into a zero-filled 256-byte buffer.
class NvramReadCommand : public SenseControllerCommand<NVRAMPassThroughTrait> {
public:
    NvramReadCommand(uint8_t i2cId, uint32_t length);
};

// ATTR_NAME_BMIC_I2C_ID: one of the ids listed.
Common::shared_ptr<Core::Capability> I2cIdClass();
// Adds an I2C id instance of that number to the class.
void AddI2cId(Core::Capability& idClass, int i2cId);

// Asks SENSE BUS PARAMETERS of buses 0 and 1 whether they carry an NVRAM
// (reply byte 266 not 0), adding the I2C id of each one that does (the bus
// number plus 4) to the class. True when one was found; a failed probe
// finds nothing.
bool ProbeNvramBuses(Core::Device& controller, Core::Capability& idClass);

// Marks a capability that offers nothing because no NVRAM was found.
void PublishNvramNotFound(Core::Capability& root);

// The controller status filter, then the four firmware families that reach
// an NVRAM.
Core::FilterReturn NvramControllerFilter(const Common::shared_ptr<Core::Device>& device);

// Refuses with the reason a capability carries, when it carries one.
void RefuseForCapability(const Core::Capability& capability, Core::FilterReturn& result);

}  // namespace Operations

/*
 * Walks logical drive numbers from 0 and marks the controller not OK when a configured drive has a
 * RAID level above 16.
 */
#include "velk/operations/controller/LogicalDriveConfigurationCheck.h"

#include "velk/commands/LogicalDriveCommand.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

constexpr std::size_t kConfiguredField = 10;  // 16 bits, not 0 when configured
constexpr std::size_t kRaidLevelByte = 82;
constexpr uint8_t kHighestKnownRaidLevel = 16;

}  // namespace

bool CheckLogicalDriveConfigurations(Core::DeviceOperation& /*operation*/, Schema::ArrayController& controller,
                                     uint16_t count)
{
    bool ok = true;
    uint16_t found = 0;
    const uint16_t limit = controller.GetMaxLogicalDrives();
    // The loop stops at the controller's maximum, after count configured drives, or at the first
    // unknown level. A failed read or an unconfigured drive is skipped, so with count 2 and drives
    // 0 and 3 configured, the loop ends after drive 3.
    for (uint16_t n = 0; ok && n < limit && found < count; ++n) {
        SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> configuration(n);
        if (configuration.Send(controller) && ReplyShort(configuration.GetBuffer(), kConfiguredField) != 0) {
            ++found;
            ok = ReplyByte(configuration.GetBuffer(), kRaidLevelByte) <= kHighestKnownRaidLevel;
        }
    }
    if (!ok) {
        controller.SetControllerStateNotOk(ATTR_VALUE_CONTROLLER_STATE_NEED_UPDATED_STORAGEMOD_VERSION);
    }
    return ok;
}

}  // namespace Operations

/*
 * Reads each logical drive number's configuration and status and hands both replies to the
 * caller's visit; the file also holds small readers of the configuration reply. The shared
 * OperationReturn carries failures out: a failed send ends the walk, and it makes
 * ReadOriginalConfiguration return a reply of zeros.
 */
#include "velk/operations/discover/ConfiguredLogicalDriveWalk.h"

#include "velk/commands/LogicalDriveCommand.h"
#include "velk/commands/SendCommandAndPublishStatus.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/system/BMICDevice.h"

namespace Operations {

namespace {
constexpr std::size_t kConfiguredField = 10;
constexpr std::size_t kOriginalByte = 57;
}  // namespace

void WalkConfiguredLogicalDrives(BMICDevice& controller, uint16_t configured, Core::OperationReturn& result,
                                 const LogicalDriveVisit& visit)
{
    uint16_t found = 0;
    // found counts only the numbers the visit accepts, so empty numbers do not use up the count.
    // With configured 2 and drives at numbers 0 and 4, numbers 0 to 4 are read and the walk then
    // stops.
    for (uint32_t k = 0; result.IsSuccess() && k < controller.GetMaxLogicalDrives() && found < configured; ++k) {
        const auto number = static_cast<uint16_t>(k);
        SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> config(number);
        SendCommandAndPublishStatus(config, controller, result);
        SenseLogicalDriveCommand<SenseLogicalDriveStatusTrait> status(number);
        SendCommandAndPublishStatus(status, controller, result);
        // After a failure the visit is skipped for this number, and the loop condition then ends
        // the walk.
        if (!result.IsSuccess()) {
            continue;
        }
        if (visit(number, config.GetBuffer(), status.GetBuffer())) {
            ++found;
        }
    }
}

bool IsConfigured(const LogicalDriveConfig& config)
{
    return ReplyShort(config, kConfiguredField) != 0;
}

bool HasOriginalConfiguration(const LogicalDriveConfig& config)
{
    return (ReplyByte(config, kOriginalByte) & 0x02) != 0;
}

LogicalDriveConfig ReadOriginalConfiguration(BMICDevice& controller, uint16_t number, Core::OperationReturn& result)
{
    SenseLogicalDriveCommand<SenseOriginalLogicalDriveConfigurationTrait> original(number);
    SendCommandAndPublishStatus(original, controller, result);
    if (!result.IsSuccess()) {
        // A zero-filled reply of the same size lets callers read its fields without a check. Its
        // configured field reads 0, so IsConfigured reports false.
        return LogicalDriveConfig::ZeroFilled(original.GetBuffer().byte_size());
    }
    return original.GetBuffer();
}

}  // namespace Operations

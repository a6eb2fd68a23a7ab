// The read-modify-write of a controller's maintenance record that starts,
// adds to, takes from or stops the identification blink of its drives.

#include <cstdint>
#include <cstring>

#include "velk/commands/ControllerCommandTemplates.h"
#include "velk/commands/ControllerCommandTraits.h"
#include "velk/commands/SendCommandAndPublishStatus.h"
#include "velk/core/Conversions.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/write/MaintenanceRecord.h"
#include "velk/operations/write/WriteDeviceBlink.h"
#include "velk/schema/OperationArguments.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

constexpr unsigned char kBlinkBit = 1;

void PutWord(MaintenanceRecord& record, size_t position, uint32_t value)
{
    for (size_t i = 0; i < 4; ++i) {
        record.bytes()[position + i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

}  // namespace

Core::OperationReturn WriteDeviceBlink::BlinkDrives(Core::OperationReturn& result, BMICDevice& route,
                                                    const PhysicalDriveMap& map)
{
    using namespace MaintenanceFields;
    result = Core::OperationReturn(ATTR_VALUE_STATUS_SUCCESS);
    const int32_t interval = Common::StringToInt32(GetArgument(ATTR_NAME_BLINK_INTERVAL));
    const uint32_t control = static_cast<uint32_t>(interval) * 10u + 1u;
    const bool concatenate =
        HasArgument(ATTR_NAME_CONCATENATE) && GetArgument(ATTR_NAME_CONCATENATE) == FlagValue(ATTR_NAME_CONCATENATE, true);

    MaintenanceRecord record;
    if (!SenseMaintenanceRecord(route, record, result) || !CheckMaintenanceArrays(route, record, result)) {
        return result;
    }
    DriveMaps::MaintenanceBytes8 leds(route, record);
    unsigned char* bytes = leds.GetBytes();
    const bool taking = concatenate && control == 1;
    if (!taking) {
        PutWord(record, kControlWord, control);
        PutWord(record, kElapsedWord, 0);
    }
    if (!concatenate && leds.GetSize() != 0) {
        std::memset(bytes, 0, leds.GetSize());
    }
    for (size_t drive = 0; drive < map.GetBitCount() && drive < leds.GetSize(); ++drive) {
        if (!map.IsBitSet(drive)) {
            continue;
        }
        if (taking) {
            bytes[drive] = static_cast<unsigned char>(bytes[drive] & ~kBlinkBit);
        } else {
            bytes[drive] = static_cast<unsigned char>(bytes[drive] | kBlinkBit);
        }
    }
    leds.ClearInReply(record.bytes(), record.byte_size());
    const size_t at = static_cast<size_t>(
        DriveMapLayout::ReadField(record.bytes(), record.byte_size(), kArrayOffset, kArrayOffsetWidth));
    if (at != 0) {
        leds.CopyToBuffer(record.bytes(), record.byte_size(), at);
    }
    if (at == 0 || !leds.IsIndirect()) {
        leds.CopyToBuffer(record.bytes(), record.byte_size(), kDirectArray);
    }
    SetControllerCommand<SetMaintenanceTrait> set(record);
    set.SetCacheLookupDisabled(true);
    SendCommandAndPublishStatus(set, route, result);
    return result;
}

}  // namespace Operations

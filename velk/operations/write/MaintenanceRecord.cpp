#include "velk/operations/write/MaintenanceRecord.h"

#include "velk/commands/ControllerCommandTemplates.h"
#include "velk/commands/ControllerCommandTraits.h"
#include "velk/commands/SendCommandAndPublishStatus.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

bool SenseMaintenanceRecord(BMICDevice& route, MaintenanceRecord& record, Core::OperationReturn& result)
{
    SenseControllerCommand<SenseMaintenanceTrait> command;
    command.SetCacheLookupDisabled(true);
    command.SetCacheStoreDisabled(true);
    SendCommandAndPublishStatus(command, route, result);
    if (!result.IsSuccess()) {
        return false;
    }
    record = command.GetBuffer();
    return true;
}

bool CheckMaintenanceArrays(BMICDevice& route, const MaintenanceRecord& record, Core::OperationReturn& result)
{
    using namespace MaintenanceFields;
    const size_t drives = route.GetMaxPhysicalDrives();
    const size_t size = record.byte_size();
    const size_t direct = drives < kDirectArraySize ? drives : kDirectArraySize;
    const size_t at = static_cast<size_t>(
        DriveMapLayout::ReadField(record.bytes(), size, kArrayOffset, kArrayOffsetWidth));
    bool inside = DriveMapLayout::Inside(size, kDirectArray, direct) &&
                  DriveMapLayout::Inside(size, kArrayOffset, kArrayOffsetWidth);
    if (drives > DriveMapLimits::kLegacyPhysicalDrives && at == 0) {
        inside = false;
    }
    if (at != 0 && !DriveMapLayout::Inside(size, at, drives)) {
        inside = false;
    }
    if (!inside) {
        result = Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
    }
    return inside;
}

uint32_t MaintenanceWord(const MaintenanceRecord& record, size_t position)
{
    return static_cast<uint32_t>(DriveMapLayout::ReadField(record.bytes(), record.byte_size(), position, 4));
}

}  // namespace Operations

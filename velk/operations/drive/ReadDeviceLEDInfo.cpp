/*
 * Reports which drives are blinking identification LEDs, using the controller's maintenance
 * record. The record is sensed and checked first, and on failure those calls leave their status in
 * the result. A nonzero byte in the per-drive LED array marks that index as identifying. Every
 * figure goes to the returned result only, never to the controller.
 */
#include "velk/operations/drive/ReadDeviceLEDInfo.h"

#include <string>

#include "velk/core/Conversions.h"
#include "velk/operations/OperationConstants.h"
#include "velk/operations/drive/PublishValue.h"
#include "velk/operations/write/MaintenanceRecord.h"
#include "velk/schema/ArrayController.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

constexpr int kRunMask = 7;

}  // namespace

ReadDeviceLEDInfo::ReadDeviceLEDInfo() : Core::DeviceOperation(kRunMask) {}

ReadDeviceLEDInfo::~ReadDeviceLEDInfo() = default;

std::string ReadDeviceLEDInfo::GetName() const
{
    return OPERATION_READ_DEVICE_LED_INFO;
}

int ReadDeviceLEDInfo::GetKind() const
{
    return KIND_WRITE;
}

Core::OperationReturn ReadDeviceLEDInfo::visit(Schema::ArrayController& controller)
{
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    MaintenanceRecord record;
    if (!SenseMaintenanceRecord(controller, record, result) || !CheckMaintenanceArrays(controller, record, result)) {
        return result;
    }
    const DriveMaps::MaintenanceBytes8 leds(controller, record);
    std::string numbers;
    unsigned count = 0;
    // For example, bytes 0,1,0,5 give numbers "1,3" and count 2; the count check keeps a comma
    // from coming first.
    for (size_t drive = 0; drive < leds.GetSize(); ++drive) {
        if (leds.GetBytes()[drive] != 0) {
            numbers += (count == 0 ? "" : ",") + std::to_string(drive);
            ++count;
        }
    }
    const uint32_t requested = MaintenanceWord(record, MaintenanceFields::kControlWord);
    PublishValue(result, ATTR_NAME_IDENTIFY_ORIGINAL_DURATION, std::to_string(requested));
    // The elapsed time is published only when a duration was requested.
    if (requested != 0) {
        PublishValue(result, ATTR_NAME_IDENTIFY_ELAPSED_DURATION,
                     std::to_string(MaintenanceWord(record, MaintenanceFields::kElapsedWord)));
    }
    PublishValue(result, ATTR_NAME_NUM_DEVICES_IDENTIFYING, std::to_string(count));
    // When no drive is blinking the list is empty, and PublishValue leaves it out.
    PublishValue(result, ATTR_NAME_IDENTIFYING_DEVICE_NUMBERS, numbers);
    return result;
}

}  // namespace Operations

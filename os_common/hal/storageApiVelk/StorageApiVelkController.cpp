// The bridge's operations on a controller as a whole and on what hangs off it:
// pausing and resuming its background activity, flashing its firmware,
// reading and writing its boot-strap area, and flashing an enclosure
// processor through its controller.
#include <algorithm>
#include <string>

#include "os_common/hal/command/qjDiagnosticFWBase.h"
#include "os_common/hal/command/scsiCommandBase.h"
#include "os_common/hal/command/scsiRequestSupport.h"
#include "os_common/hal/storageApiVelk/StorageApiVelk.h"
#include "os_common/hal/storageApiVelk/StorageApiVelkLogLines.h"
#include "os_common/installer/InstallerGlobals.h"
#include "os_common/logging/PrintInterface.h"
#include "os_common/threads/CommonLock.h"
#include "velk/commands/ControllerCommandTemplates.h"
#include "velk/commands/ControllerFlashTraits.h"
#include "velk/core/AttributeConstants.h"
#include "velk/core/DeviceOperation.h"
#include "velk/operations/OperationConstants.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/schema/SchemaAttributes.h"

namespace hal {

namespace {

// The code the bridge gives every argument it adds to an operation.
constexpr int kArgumentAction = 8;
constexpr uint32_t kBootStrapTimeoutSeconds = 30;

// The decimal text of a caller's buffer address or size.
std::string decimal(uint64_t value) { return std::to_string(value); }
std::string addressText(const uint8_t* buffer) { return decimal(reinterpret_cast<uintptr_t>(buffer)); }

// A boot-strap size or offset as the 16-bit field of the CDB builders; a
// value past 16 bits stays out of their range, so they refuse it rather than
// take its low bits.
uint16_t cdbField(uint32_t value) { return static_cast<uint16_t>(std::min<uint32_t>(value, 0xFFFF)); }

// The line that opens a boot-strap read or write in the command log.
void logBootStrapSending(const std::string& label, const std::string& uniqueId)
{
    if (PrintInterface* log = Ostrel::engineeringLogPrinter) {
        log->printf("\n%u: Sending%srequest to device %s\n", logline::threadId(), label.c_str(), uniqueId.c_str());
    }
}

} // namespace

bool StorageApiVelk::performOperation(DevicePtr owner, DevicePtr target, const std::string& operationName,
                                      const OperationArguments& arguments, const std::string& label)
{
    if (!offersOperation(owner, operationName)) {
        return false;
    }
    const Common::shared_ptr<Core::DeviceOperation> operation = owner->GetOperation(operationName);
    for (const auto& [name, text] : arguments) {
        operation->AddArgument(Core::DeviceOperation::Argument(
            Core::DeviceOperation::EnAction(kArgumentAction),
            Common::pair<std::string, Core::AttributeValue>(name, Core::AttributeValue(text))));
    }
    const Core::OperationReturn result = target->PerformOperation(operation);
    int depth = 0;
    logOperationReturn(result, label, depth);
    return result.IsSuccess();
}

bool StorageApiVelk::setBackgroundActivity(const std::string& id, bool pause)
{
    CommonLock lock(this, true);
    const DevicePtr device = findLibraryDevice(id);
    if (!device) {
        return false;
    }
    const std::string uniqueId = readLibraryAttribute(device, ATTR_NAME_UNIQUE_ID);
    const std::string label = uniqueId + (pause ? " Pausing Background Activity and Hotplug Events "
                                                : " Resuming Background Activity and Hotplug Events ");
    if (PrintInterface* log = Ostrel::engineeringLogPrinter) {
        log->printf("\n%u: Sending%s request to device %s\n", logline::threadId(), label.c_str(), uniqueId.c_str());
    }
    // The hot-plug flag goes with the resume too: a resume without it would
    // leave the controller's hot-plug events paused.
    const OperationArguments arguments = {
        {ATTR_NAME_BACKGROUND_ACTIVITY_STATE,
         pause ? ATTR_VALUE_BACKGROUND_ACTIVITY_STATE_DISABLE : ATTR_VALUE_BACKGROUND_ACTIVITY_STATE_ENABLE},
        {ATTR_NAME_DISABLE_HOTPLUG_EVENTS, Operations::FlagValue(ATTR_NAME_DISABLE_HOTPLUG_EVENTS, true)},
    };
    return performOperation(device, device, OPERATION_WRITE_SET_BACKGROUND_ACTIVITY_STATE, arguments, label);
}

bool StorageApiVelk::sendBackgroundCommand(const std::string& id, BmicCommand& command, const std::string& label)
{
    CommonLock lock(this, true);
    const DevicePtr device = findLibraryDevice(id);
    return device && writeBmicCommand(device, command, label);
}

bool StorageApiVelk::BMIC_PauseBackgroundActivity(const std::string& id)
{
    NoTransferControllerCommand<PauseBackgroundActivityTrait> command;
    return sendBackgroundCommand(id, command, "Pause Background Activity");
}

bool StorageApiVelk::BMIC_ResumeBackgroundActivity(const std::string& id)
{
    NoTransferControllerCommand<ResumeBackgroundActivityTrait> command;
    return sendBackgroundCommand(id, command, "Resume Background Activity");
}

bool StorageApiVelk::pauseBackgroundActivityAndHotplugEvents(const std::string& id)
{
    return setBackgroundActivity(id, true);
}

bool StorageApiVelk::resumeBackgroundActivityAndHotplugEvents(const std::string& id)
{
    return setBackgroundActivity(id, false);
}

bool StorageApiVelk::flashControllerFirmware(const std::string& id, const uint8_t* image, uint32_t size)
{
    CommonLock lock(this, true);
    const DevicePtr device = findLibraryDevice(id);
    if (!device) {
        return false;
    }
    const std::string uniqueId = readLibraryAttribute(device, ATTR_NAME_UNIQUE_ID);
    if (PrintInterface* log = Ostrel::engineeringLogPrinter) {
        log->printf("\n%u: Sending request to device %s\n", logline::threadId(), uniqueId.c_str());
    }
    const OperationArguments arguments = {
        {ATTR_NAME_BUFFER_ADDRESS, addressText(image)},
        {ATTR_NAME_BUFFER_SIZE, decimal(size)},
    };
    return performOperation(device, device, OPERATION_WRITE_FLASH_ARRAY_CONTROLLER_FIRMWARE, arguments,
                            uniqueId + " Korvex Flash");
}

bool StorageApiVelk::readBootStrap(const std::string& id, uint8_t* buffer, uint32_t size)
{
    CommonLock lock(this, true);
    const DevicePtr device = findLibraryDevice(id);
    if (!device) {
        return false;
    }
    const std::string uniqueId = readLibraryAttribute(device, ATTR_NAME_UNIQUE_ID);
    const std::string label = uniqueId + " Korvex Read Boot Strap ";
    logBootStrapSending(label, uniqueId);
    ReadI2CDevice cdb;
    cdb.setup(cdbField(size));
    return sendDriveCommand(device, 2, 0, cdb, DataIn, buffer, size, label, true, nullptr);
}

bool StorageApiVelk::writeBootStrap(const std::string& id, const uint8_t* data, uint32_t size, uint32_t offset)
{
    CommonLock lock(this, true);
    const DevicePtr device = findLibraryDevice(id);
    if (!device) {
        return false;
    }
    const std::string uniqueId = readLibraryAttribute(device, ATTR_NAME_UNIQUE_ID);
    const std::string label = uniqueId + " Korvex Write Boot Strap ";
    logBootStrapSending(label, uniqueId);
    WriteI2CDevice cdb;
    cdb.setup(cdbField(offset), cdbField(size));
    // The command only reads the caller's data.
    ScsiDataCommand<DataOut> command(&cdb, const_cast<uint8_t*>(data), size);
    command.SetTimeout(kBootStrapTimeoutSeconds);
    return writeScsiCommand(device, command, label);
}

bool StorageApiVelk::flashSepFirmware(const std::string& id, const uint8_t* image, uint32_t size)
{
    CommonLock lock(this, true);
    const DevicePtr processor = findLibraryDevice(id);
    if (!processor) {
        return false;
    }
    const DevicePtr controller = findControllerParent(id);
    if (!controller) {
        return false;
    }
    const std::string uniqueId = readLibraryAttribute(processor, ATTR_NAME_UNIQUE_ID);
    const std::string label = uniqueId + " SEP Flash";
    if (PrintInterface* log = Ostrel::engineeringLogPrinter) {
        log->printf("\n%u: Sending%s request to device %s via %s\n", logline::threadId(), label.c_str(),
                    uniqueId.c_str(), readLibraryAttribute(controller, ATTR_NAME_UNIQUE_ID).c_str());
    }
    const OperationArguments arguments = {
        {ATTR_NAME_BUFFER_ADDRESS, addressText(image)},
        {ATTR_NAME_BUFFER_SIZE, decimal(size)},
        {ATTR_NAME_UNIQUE_ID, uniqueId},
        {ATTR_NAME_FLASH_TYPE, ATTR_VALUE_FLASH_TYPE_SERIAL},
        {ATTR_NAME_RESET_SEP, Operations::FlagValue(ATTR_NAME_RESET_SEP, false)},
    };
    return performOperation(controller, processor, OPERATION_WRITE_FLASH_SEP_FIRMWARE, arguments, label);
}

} // namespace hal

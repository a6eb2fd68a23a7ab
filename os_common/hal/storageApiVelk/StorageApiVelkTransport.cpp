// The bridge's command transport: which path reaches a drive, which
// controller takes its controller commands, and the sends that wrap a request
// or command as the argument of one of the library's pass-through operations
// and judge the completion from what the send left in it.
#include "os_common/hal/command/ataRequest.h"
#include "os_common/hal/command/scsiCommandBase.h"
#include "os_common/hal/storageApiVelk/StorageApiVelk.h"
#include "os_common/hal/storageApiVelk/StorageApiVelkLogLines.h"
#include "os_common/installer/InstallerGlobals.h"
#include "os_common/logging/PrintInterface.h"
#include "velk/commands/BmicCommand.h"
#include "velk/commands/SCSIRequest.h"
#include "velk/commands/ScsiCommand.h"
#include "velk/core/AttributeConstants.h"
#include "velk/core/AttributeValue.h"
#include "velk/core/DeviceOperation.h"
#include "velk/operations/OperationConstants.h"
#include "velk/schema/OperationArguments.h"
#include "velk/system/ATARequest.h"

namespace hal {

namespace {

using Interface::SysMod::Command::ATARequest;
using Interface::SysMod::Command::SCSIRequest;

// The argument's pointer reaches the operation as the caller's object itself.
constexpr int kActionSetArgument = 8;

// Sent as an ATA request to a drive that takes ATA commands directly.
constexpr uint32_t kTransportAtaDirect = 17;
constexpr uint8_t kAtaPassThrough16 = 0x85;
constexpr uint32_t kAtaPassThrough16Length = 16;

// A refusal: the SCSI status CHECK CONDITION with the sense key ILLEGAL REQUEST.
constexpr uint8_t kCheckCondition = 0x02;
constexpr uint8_t kIllegalRequest = 0x05;

// Runs the offered operation on the device with one pointer argument; the
// operation's own verdict.
bool performWith(StorageApiVelk::DevicePtr device, const std::string& operationName, const char* argumentName,
                 const Core::AttributeValue& argument)
{
    Common::shared_ptr<Core::DeviceOperation> operation = device->GetOperation(operationName);
    if (!operation) {
        return false;
    }
    operation->AddArgument(Core::DeviceOperation::Argument(
        Core::DeviceOperation::EnAction(kActionSetArgument),
        Common::pair<std::string, Core::AttributeValue>(argumentName, argument)));
    return device->PerformOperation(operation).IsSuccess();
}

// A command reached the device and completed cleanly, or with a data
// underrun (command status 2).
bool commandSucceeded(bool verdict, const SCSIStatus& status)
{
    return verdict && status.GetLowLevelStatus() == 0 && status.GetScsiStatus() == 0 &&
           (status.GetCommandStatus() == 0 || status.GetCommandStatus() == 2);
}

// The closing lines of a command send.
void logCommandOutcome(bool verdict, bool result, const SCSIStatus& status, const std::string& label)
{
    PrintInterface* log = Ostrel::engineeringLogPrinter;
    if (log == nullptr) {
        return;
    }
    logline::sendOutcome(label, "command", verdict, result);
    if (!result) {
        log->printf("    i32LowLevelStatus ... 0x%08X\n    wCommandStatus ...... 0x%08X\n"
                    "    bScsiStatus ......... 0x%08X\n    bSenseKey ........... 0x%08X\n"
                    "    bASC ................ 0x%08X\n    bASCQ ............... 0x%08X\n",
                    static_cast<unsigned>(status.GetLowLevelStatus()), unsigned{status.GetCommandStatus()},
                    unsigned{status.GetScsiStatus()}, unsigned{status.GetSenseKey()}, unsigned{status.GetASC()},
                    unsigned{status.GetASCQ()});
    }
}

} // namespace

bool StorageApiVelk::offersOperation(DevicePtr device, const std::string& operationName)
{
    if (device->HasOperation(operationName)) {
        return true;
    }
    if (PrintInterface* log = Ostrel::engineeringLogPrinter) {
        log->printf("Device %s does not support %s\n", readLibraryAttribute(device, ATTR_NAME_UNIQUE_ID).c_str(),
                    operationName.c_str());
    }
    return false;
}

bool StorageApiVelk::sendScsiRequest(DevicePtr device, SCSIRequest& request, const std::string& label,
                                     uint32_t transportCode, uint8_t* drqFlag)
{
    if (transportCode == kTransportAtaDirect) {
        // Only an ATA PASS-THROUGH(16) block can be taken apart into a task
        // file; the drive's route refuses any other, as a drive refuses a
        // command it does not know, however often it is asked.
        if (request.pCdb == nullptr || request.u8CdbLength < kAtaPassThrough16Length ||
            request.pCdb[0] != kAtaPassThrough16) {
            commandRefused = true;
            return false;
        }
        AtaRequest ata(request.pCdb, request.pData, request.u32DataLength);
        const bool sent = sendAtaRequest(device, &ata, label, drqFlag);
        request.u32DataLength = ata.u32DataLength;
        return sent;
    }

    if (PrintInterface* log = Ostrel::engineeringLogPrinter) {
        log->printf("\n%u: Sending %s request to device %s\n", logline::threadId(),
                    label.c_str(), readLibraryAttribute(device, ATTR_NAME_UNIQUE_ID).c_str());
    }
    // The request carries its own direction, so reads go this way too.
    if (!offersOperation(device, OPERATION_WRITE_SCSI_COMMAND)) {
        return false;
    }
    logBytes("CDB", request.pCdb, request.u8CdbLength);
    const bool verdict =
        performWith(device, OPERATION_WRITE_SCSI_COMMAND, ATTR_NAME_SCSI_REQUEST, Core::AttributeValue(&request));
    const bool result = scsiRequestSucceeded(verdict, request);
    if (scsiRequestRefused(request)) {
        commandRefused = true;
    }
    logRequestStatus(verdict, result, request, label);
    return result;
}

bool StorageApiVelk::sendAtaRequest(DevicePtr device, ATARequest* request, const std::string& label,
                                    uint8_t* drqFlag)
{
    PrintInterface* log = Ostrel::engineeringLogPrinter;
    if (log != nullptr) {
        log->printf("\n%u: Sending direct %s request to device %s\n", logline::threadId(),
                    label.c_str(), readLibraryAttribute(device, ATTR_NAME_UNIQUE_ID).c_str());
    }
    if (!offersOperation(device, OPERATION_SEND_ATA_COMMAND)) {
        return false;
    }
    // Without a sense buffer the drive's returned registers could not be read.
    if (request == nullptr || request->pSense == nullptr || request->u32SenseLength == 0) {
        if (log != nullptr) {
            log->printf("NULL ATARequest structure, cannot issue request\n");
        }
        return false;
    }
    logTaskFiles(*request);
    const bool verdict =
        performWith(device, OPERATION_SEND_ATA_COMMAND, ATTR_NAME_ATA_REQUEST, Core::AttributeValue(request));
    const bool result = ataRequestSucceeded(*request, drqFlag);
    logAtaStatus(verdict, result, *request, label);
    return result;
}

bool StorageApiVelk::sendScsiCommand(DevicePtr device, ScsiCommand& command, const std::string& operationName,
                                     const std::string& label, const uint8_t* cdb, uint32_t cdbLength)
{
    if (PrintInterface* log = Ostrel::engineeringLogPrinter) {
        log->printf("\n%u: Sending %s command to device %s\n", logline::threadId(),
                    label.c_str(), readLibraryAttribute(device, ATTR_NAME_UNIQUE_ID).c_str());
    }
    if (!offersOperation(device, operationName)) {
        return false;
    }
    if (cdb != nullptr && cdbLength != 0) {
        logBytes("CDB", cdb, cdbLength);
    }
    const bool verdict = performWith(device, operationName, ATTR_NAME_SCSI_COMMAND, Core::AttributeValue(&command));
    const bool result = commandSucceeded(verdict, command);
    if (command.GetScsiStatus() == kCheckCondition && command.GetSenseKey() == kIllegalRequest) {
        commandRefused = true;
    }
    logCommandOutcome(verdict, result, command, label);
    return result;
}

bool StorageApiVelk::sendBmicCommand(DevicePtr device, BmicCommand& command, const std::string& operationName,
                                     const std::string& label)
{
    if (PrintInterface* log = Ostrel::engineeringLogPrinter) {
        log->printf("\n%u: Sending %s command to device %s\n", logline::threadId(),
                    label.c_str(), readLibraryAttribute(device, ATTR_NAME_UNIQUE_ID).c_str());
    }
    if (!offersOperation(device, operationName)) {
        return false;
    }
    const bool verdict = performWith(device, operationName, ATTR_NAME_BMIC_COMMAND, Core::AttributeValue(&command));
    const bool result = commandSucceeded(verdict, command);
    logCommandOutcome(verdict, result, command, label);
    return result;
}

bool StorageApiVelk::writeScsiCommand(DevicePtr device, ScsiCommandBase& command, const std::string& label)
{
    const CDBInterface* cdb = command.getDescriptor();
    return sendScsiCommand(device, command, OPERATION_WRITE_SCSI_COMMAND, label, cdb->getCdb(),
                           cdb->getCdbLength());
}

bool StorageApiVelk::readScsiCommand(DevicePtr device, ScsiCommandBase& command, const std::string& label)
{
    const CDBInterface* cdb = command.getDescriptor();
    return sendScsiCommand(device, command, OPERATION_READ_SCSI_COMMAND, label, cdb->getCdb(), cdb->getCdbLength());
}

bool StorageApiVelk::writeBmicCommand(DevicePtr device, BmicCommand& command, const std::string& label)
{
    return sendBmicCommand(device, command, OPERATION_WRITE_BMIC_COMMAND, label);
}

bool StorageApiVelk::readBmicCommand(DevicePtr device, BmicCommand& command, const std::string& label)
{
    return sendBmicCommand(device, command, OPERATION_READ_BMIC_COMMAND, label);
}

int StorageApiVelk::getCommandPath(const std::string& id, uint32_t& transportCode)
{
    transportCode = 0;
    DevicePtr controller = findControllerParent(id);
    if (!controller) {
        return 0;
    }
    const std::string adapterType = readLibraryAttribute(controller, toLibraryName(HbaAttrAdapterType));
    if (adapterType == HbaAttrAdapterTypeValueKorvex) {
        transportCode = 10;
        return 1;
    }
    if (adapterType == HbaAttrAdapterTypeValueGeneric) {
        DevicePtr drive = findLibraryDevice(id);
        transportCode = drive && drive->HasOperation(OPERATION_SEND_ATA_COMMAND) ? kTransportAtaDirect : 7;
        return 2;
    }
    if (adapterType == HbaAttrAdapterTypeValueCsmi) {
        transportCode = 8;
        return 2;
    }
    if (adapterType == HbaAttrAdapterTypeValueNVMe) {
        transportCode = 9;
        return 2;
    }
    return 0;
}

StorageApiVelk::DevicePtr StorageApiVelk::findAncestorOfType(const std::string& id, const std::string& typeValue)
{
    const std::string typeName = toLibraryName(AttrType);
    DevicePtr device = findLibraryDevice(id);
    while (device && readLibraryAttribute(device, typeName) != typeValue) {
        device = device->HasParent() ? device->GetParent() : DevicePtr();
    }
    return device;
}

StorageApiVelk::DevicePtr StorageApiVelk::findControllerParent(const std::string& id)
{
    // An array controller anywhere above wins over a nearer host bus adapter.
    DevicePtr controller = findAncestorOfType(id, CtrlAttrNameType);
    if (!controller) {
        controller = findAncestorOfType(id, HbaAttrNameType);
    }
    if (!controller && Ostrel::engineeringLogPrinter != nullptr) {
        Ostrel::engineeringLogPrinter->printf("Failed to find a controller parent for device %s\n", id.c_str());
    }
    return controller;
}

bool StorageApiVelk::scsiRequestSucceeded(bool verdict, const SCSIRequest& request)
{
    if (!verdict || request.i32LowLevelStatus != 0 || request.wCommandStatus != 0 || request.bScsiStatus != 0) {
        return false;
    }
    const uint8_t* sense = request.pSense;
    const uint32_t length = request.u32SenseLength;
    if (sense == nullptr || length == 0 || sense[0] == 0) {
        return true;
    }
    // Only descriptor-format sense holding an ATA status return (a pass-through
    // that asked for its registers back) counts as a clean completion.
    if (sense[0] != 0x72 || length <= 21) {
        return false;
    }
    if (sense[7] < 0x0E || sense[8] != 0x09 || sense[9] < 0x0C || (sense[11] & 0x04) != 0) {
        return false;
    }
    return (sense[21] & 0x01) == 0;
}

bool StorageApiVelk::scsiRequestRefused(const SCSIRequest& request)
{
    const uint8_t* sense = request.pSense;
    const uint32_t length = request.u32SenseLength;
    if (request.i32LowLevelStatus != 0 || request.bScsiStatus != kCheckCondition || sense == nullptr) {
        return false;
    }
    const uint8_t format = sense[0] & 0x7F;
    // Fixed format keeps the sense key in byte 2, descriptor format in byte 1.
    if ((format == 0x70 || format == 0x71) && length > 2) {
        return (sense[2] & 0x0F) == kIllegalRequest;
    }
    if ((format == 0x72 || format == 0x73) && length > 1) {
        return (sense[1] & 0x0F) == kIllegalRequest;
    }
    return false;
}

bool StorageApiVelk::ataRequestSucceeded(const ATARequest& request, uint8_t* drqFlag)
{
    const uint8_t* sense = request.pSense;
    const uint32_t length = request.u32SenseLength;
    if (sense == nullptr || length == 0) {
        return true;
    }
    if (drqFlag != nullptr) {
        *drqFlag = 0;
    }
    bool succeeded = true;
    const uint8_t b0 = sense[0];
    if (b0 == 0x70 || b0 == 0x71) {
        // Fixed format: the returned status follows the error in the information field.
        if (length > 4 && (sense[4] & 0x01) != 0) {
            succeeded = false;
        }
    } else if (b0 == 0x72 || b0 == 0x73) {
        // Descriptor format with the ATA status return descriptor.
        if (length > 21 && (sense[7] < 0x0E || sense[8] != 0x09 || sense[9] < 0x0C || sense[11] != 0 ||
                            (sense[21] & 0x01) != 0)) {
            succeeded = false;
        }
    } else if (length > 6) {
        // The returned registers: error, count, LBA low, mid, high, device, status.
        if (drqFlag != nullptr) {
            *drqFlag = (sense[6] >> 3) & 0x01;
        }
        if (b0 != 0 || (sense[6] & 0x09) != 0) {
            succeeded = false;
        }
    }
    return succeeded && request.i32LowLevelStatus == 0 && request.wCommandStatus == 0;
}

} // namespace hal

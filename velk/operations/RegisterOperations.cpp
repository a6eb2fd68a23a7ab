#include "velk/operations/RegisterOperations.h"

#include <algorithm>

#include "velk/commands/SCSIStatus.h"
#include "velk/operations/OperationConstants.h"
#include "velk/operations/OperationCreatorTable.h"

namespace Operations {

namespace {

// The invalid-field and flash-error rules hold whatever command status the
// transport reports: a controller reports 1 with CHECK CONDITION, the SCSI
// and ATA pass-through paths report 0.
constexpr unsigned short kAnyCommandStatus = SCSIStatus::kAnyCommandStatus;
constexpr unsigned char kCheckCondition = 0x02;
constexpr unsigned char kIllegalRequest = 0x05;
constexpr unsigned char kAnyAscq = SCSIStatus::kAnyByte;

bool operationsRegistered = false;
bool flashStatusRuleAdded = false;

const char* const kPortModes[] = {ATTR_VALUE_PORT_MODE_KORVEX, ATTR_VALUE_PORT_MODE_HBA,
                                  ATTR_VALUE_PORT_MODE_MIXED, ATTR_VALUE_PORT_MODE_UNKNOWN};
const char* const kPendingPortModes[] = {ATTR_VALUE_PENDING_PORT_MODE_KORVEX, ATTR_VALUE_PENDING_PORT_MODE_HBA,
                                         ATTR_VALUE_PENDING_PORT_MODE_MIXED, ATTR_VALUE_PENDING_PORT_MODE_UNKNOWN};

}  // namespace

void RegisterRows(const std::vector<RegistrationRow>& rows, CreatorResolver resolve) {
    for (const RegistrationRow& row : rows) {
        Core::OperationRegistry::AddRegistry(row.typeName, &row.operations());
        Common::shared_ptr<DeviceOperationCreatorBase> creator = resolve(row.className);
        if (creator) Core::OperationRegistry::RegisterOperation(row.typeName, creator, row.enabled);
    }
}

void RegisterOperations() {
    if (operationsRegistered) return;
    operationsRegistered = true;
    RegisterRows(FirstRegistrationList(), &FindOperationCreator);
    SCSIStatus::AddStatusRule(kAnyCommandStatus, kCheckCondition, kIllegalRequest, 0x24, kAnyAscq,
                              ATTR_VALUE_STATUS_INVALID_FIELD_IN_CDB);
    SCSIStatus::AddStatusRule(kAnyCommandStatus, kCheckCondition, kIllegalRequest, 0x26, kAnyAscq,
                              ATTR_VALUE_STATUS_INVALID_FIELD_IN_PARAMETER_LIST);
}

bool RegisterFlashStatusRule() {
    if (flashStatusRuleAdded) return false;
    flashStatusRuleAdded = true;
    SCSIStatus::AddStatusRule(kAnyCommandStatus, kCheckCondition, kIllegalRequest, 0x2C, kAnyAscq,
                              ATTR_VALUE_STATUS_DEVICE_FLASH_ERROR);
    return true;
}

void RegisterFlashOperations() {
    if (!RegisterFlashStatusRule()) return;
    RegisterRows(SecondRegistrationList(), &FindOperationCreator);
}

const char* GetPortModeValue(unsigned char mode) { return kPortModes[std::min<unsigned char>(mode, 3)]; }

const char* GetPendingPortModeValue(unsigned char mode) {
    return kPendingPortModes[std::min<unsigned char>(mode, 3)];
}

}  // namespace Operations

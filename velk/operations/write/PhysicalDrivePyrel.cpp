#include "velk/operations/write/PhysicalDrivePyrel.h"

#include <array>
#include <memory>
#include <optional>

#include "velk/commands/ReportStandardInquiry.h"
#include "velk/commands/SCSIReadVPDPage.h"
#include "velk/commands/SendCommandAndPublishStatus.h"
#include "velk/core/Conversions.h"
#include "velk/core/Device.h"
#include "velk/core/OperationReturn.h"
#include "velk/operations/write/PyrelInstructions.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/system/ConcreteSCSIDevice.h"

namespace Operations {

namespace {

constexpr std::size_t kRevisionWidth = 4;
constexpr uint8_t kSpc4 = 6;
constexpr std::size_t kInquiryVersion = 2;
constexpr std::size_t kActivateMicrocode = 4;  // bits 7-6 of the extended INQUIRY page
constexpr uint8_t kActivatesItself = 1;
constexpr uint8_t kActivatesOnReset = 2;
constexpr uint16_t kResetSettle = 10000;
constexpr uint16_t kRestartSettle = 2000;

bool IsSata(const std::string& interface)
{
    return interface == ATTR_VALUE_INTERFACE_SATA || interface == ATTR_VALUE_INTERFACE_SATA_SSD;
}

bool IsSas(const std::string& interface)
{
    return interface == ATTR_VALUE_INTERFACE_SAS || interface == ATTR_VALUE_INTERFACE_SAS_SSD;
}

// Sends a read into its own result, so that a failure reaches no caller.
template <class Command>
bool Reads(Command& command, SCSIDevice& device)
{
    Core::OperationReturn own(ATTR_VALUE_STATUS_SUCCESS);
    SendCommandAndPublishStatus(command, device, own);
    return own.IsSuccess();
}

}  // namespace

void PhysicalDriveWriteDeferredUpdate::PhysicalDrivePyrel::AddInstructions(const uint8_t* imageData,
                                                                           uint32_t imageSize, uint32_t mode,
                                                                           bool flag, uint32_t chunkSize)
{
    Pyrel::AddInstructions(imageData, imageSize, mode, flag, chunkSize);
    AddResetInstructions(mode);
    AddInstruction(std::make_unique<CtrlSleepInstruction>(kRestartSettle));
    AddInstruction(std::make_unique<StartStopUnitInstruction>());
    AddInstruction(std::make_unique<TestUnitReadyInstruction>());
}

void PhysicalDriveWriteDeferredUpdate::PhysicalDrivePyrel::AddResetInstructions(uint32_t mode)
{
    const Common::shared_ptr<Core::Device>& device = GetDevice();
    auto* scsi = dynamic_cast<ConcreteSCSIDevice*>(device.get());
    if ((mode != 5 && mode != 7) || scsi == nullptr ||
        !device->HasAttributeValue(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PHYSICAL_DRIVE)) {
        return;
    }
    std::array<uint8_t, ReportStandardInquiry::kLength> inquiry{};
    ReportStandardInquiry standard(inquiry.data());
    if (!Reads(standard, *scsi) || inquiry[kInquiryVersion] != kSpc4) {
        return;
    }
    std::optional<uint8_t> code;
    if (device->HasAttribute(ATTR_NAME_INTERFACE)) {
        if (IsSata(device->GetAttributeText(ATTR_NAME_INTERFACE))) {
            code = kActivatesItself;
        } else {
            std::array<uint8_t, VPDPage86::kLength> page{};
            VPDPage86 extended(page.data());
            if (Reads(extended, *scsi)) {
                code = static_cast<uint8_t>(page[kActivateMicrocode] >> 6);
            }
        }
    }
    if (code == kActivatesItself) {
        return;
    }
    if (code != kActivatesOnReset) {
        AddInstruction(std::make_unique<CtrlSleepInstruction>(kResetSettle));
    }
    AddInstruction(std::make_unique<CtrlBusDeviceResetInstruction>());
}

std::string PhysicalDriveWriteDeferredUpdate::PhysicalDrivePyrel::GetDeviceIdentity() const
{
    return ReadDeviceAttribute(ATTR_NAME_DRIVE_MODEL);
}

std::string PhysicalDriveWriteDeferredUpdate::PhysicalDrivePyrel::GetFirmwareRevision() const
{
    return Common::Trim(ReadDeviceAttribute(ATTR_NAME_FIRMWARE_REVISION)).substr(0, kRevisionWidth);
}

std::string PhysicalDriveWriteDeferredUpdate::PhysicalDrivePyrel::GetSerialNumber() const
{
    return ReadDeviceAttribute(ATTR_NAME_SERIAL_NUMBER);
}

std::string PhysicalDriveWriteDeferredUpdate::PhysicalDrivePyrel::GetFormatVersion() const
{
    const std::string interface = ReadDeviceAttribute(ATTR_NAME_INTERFACE);
    if (IsSata(interface)) {
        return "0102";
    }
    if (IsSas(interface)) {
        return "0101";
    }
    return std::string();
}

}  // namespace Operations

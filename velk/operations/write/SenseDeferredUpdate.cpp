#include "velk/operations/write/SenseDeferredUpdate.h"

#include <cstdint>
#include <cstring>

#include "velk/commands/ControllerCommandTemplates.h"
#include "velk/commands/ControllerFlashTraits.h"
#include "velk/commands/SendCommandAndPublishStatus.h"
#include "velk/core/Conversions.h"
#include "velk/operations/ArgumentStatus.h"
#include "velk/operations/OperationConstants.h"
#include "velk/operations/write/DownloadCapabilityNodes.h"
#include "velk/operations/write/DriveArrayController.h"
#include "velk/operations/write/FilterControllerStatus.h"
#include "velk/operations/write/ImageArgumentGuards.h"
#include "velk/schema/PhysicalDrive.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

constexpr int kRunMask = 7;

static_assert(sizeof(SenseDeferredUpdateStatusTrait::Record) == SenseDeferredUpdate::kStatusRecordSize);

bool TakesInterface(const std::string& version, const std::string& interface)
{
    const bool sas = interface == ATTR_VALUE_INTERFACE_SAS || interface == ATTR_VALUE_INTERFACE_SAS_SSD;
    const bool sata = interface == ATTR_VALUE_INTERFACE_SATA || interface == ATTR_VALUE_INTERFACE_SATA_SSD;
    if (version == ATTR_VALUE_DDFF_VERSION_SAS_ONLY) {
        return sas;
    }
    if (version == ATTR_VALUE_DDFF_VERSION_SAS_AND_SATA) {
        return sas || sata;
    }
    return true;
}

}  // namespace

Core::FilterReturn SenseDeferredUpdateFilter::Apply(Common::shared_ptr<Core::Device> device)
{
    const Common::shared_ptr<Core::Device> controller = DriveArrayController(device);
    Core::FilterReturn result = FilterControllerStatus().Apply(device);
    if (!result.available) {
        return result;
    }
    if (!controller) {
        result.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
    } else if (!controller->HasAttribute(ATTR_NAME_DDFF_VERSION)) {
        result.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_DDFF_VERSION_NOT_AVAILABLE);
    } else if (!TakesInterface(controller->GetAttributeText(ATTR_NAME_DDFF_VERSION),
                               device->GetAttributeText(ATTR_NAME_INTERFACE))) {
        result.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_TYPE_NOT_SUPPORTED_BY_DDFF);
    }
    return result;
}

SenseDeferredUpdate::SenseDeferredUpdate() : Core::DeviceOperation(kRunMask) {}

SenseDeferredUpdate::~SenseDeferredUpdate() = default;

std::string SenseDeferredUpdate::GetName() const
{
    return OPERATION_SENSE_DEFERRED_UPDATE_STATUS;
}

int SenseDeferredUpdate::GetKind() const
{
    return KIND_READ;
}

Common::shared_ptr<Core::Filter> SenseDeferredUpdate::pFilterImpl() const
{
    return Common::shared_ptr<Core::Filter>(new SenseDeferredUpdateFilter());
}

Common::shared_ptr<Core::Capability> SenseDeferredUpdate::GetCapability(Common::shared_ptr<Core::Device>)
{
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    root->AddCapability(BufferAddressClass());
    root->AddCapability(BufferSizeClass());
    return root;
}

Core::OperationReturn SenseDeferredUpdate::visit(Schema::PhysicalDrive& drive)
{
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    if (!HasImageArguments(*this, result)) {
        return result;
    }
    if (Common::StringToInt32(GetArgument(ATTR_NAME_BUFFER_SIZE)) != kStatusRecordSize) {
        PublishArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_BUFFER_SIZE, &result);
        return result;
    }
    // No caller's buffer lies at address 0 or at an address of the upper half.
    const long long address = Common::ParseInt64(GetArgument(ATTR_NAME_BUFFER_ADDRESS));
    if (address <= 0) {
        PublishArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_BUFFER_ADDRESS, &result);
        return result;
    }
    unsigned short number = 0;
    Common::StringToUInt16(number, drive.GetAttributeText(ATTR_NAME_DEVICE_NUMBER));
    SenseControllerCommand<SenseDeferredUpdateStatusTrait> sense(PhysicalDriveSelector(number),
                                                                 PhysicalDriveIndexHigh(number), kStatusRecordSize);
    SendCommandAndPublishStatus(sense, drive, result);
    if (result.IsSuccess() && sense.GetBuffer().byte_size() >= kStatusRecordSize) {
        std::memcpy(reinterpret_cast<void*>(static_cast<uintptr_t>(address)), sense.GetBuffer().bytes(),
                    kStatusRecordSize);
    }
    return result;
}

}  // namespace Operations

/*
 * Chooses the log reader for a solid-state drive based on its interface text. The filter admits
 * SAS SSD, SATA SSD and NVMe. For a NonKorvexPhysicalDrive, the drive object itself is passed as
 * the publishing device and as each route. For a PhysicalDrive, only the SAS and SATA SSD
 * interfaces are read. Both visits return success whatever the readers obtain.
 */
#include "velk/operations/drive/ReadExtendedInfo.h"

#include "velk/core/Device.h"
#include "velk/core/Filter.h"
#include "velk/operations/OperationConstants.h"
#include "velk/schema/NonKorvexPhysicalDrive.h"
#include "velk/schema/PhysicalDrive.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

// Allowed on the drives whose interface is one of the solid-state ones.
class ReadExtendedInfoFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override
    {
        Core::FilterReturn result;
        // A null device yields empty text and is therefore not applicable.
        const std::string interfaceText = device ? device->GetAttributeText(ATTR_NAME_INTERFACE) : std::string();
        const bool solidState = interfaceText == ATTR_VALUE_INTERFACE_SAS_SSD ||
                                interfaceText == ATTR_VALUE_INTERFACE_SATA_SSD ||
                                interfaceText == ATTR_VALUE_INTERFACE_NVME;
        if (!solidState) {
            result.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
        }
        return result;
    }
};

}  // namespace

ReadExtendedInfo::ReadExtendedInfo() : Core::DeviceOperation(7) {}

ReadExtendedInfo::~ReadExtendedInfo() = default;

std::string ReadExtendedInfo::GetName() const
{
    return "OPERATION_READ_EXTENDED_INFO";
}

int ReadExtendedInfo::GetKind() const
{
    return KIND_READ;
}

Common::shared_ptr<Core::Filter> ReadExtendedInfo::pFilterImpl() const
{
    return Common::shared_ptr<Core::Filter>(new ReadExtendedInfoFilter());
}

Core::OperationReturn ReadExtendedInfo::visit(Schema::NonKorvexPhysicalDrive& drive)
{
    const std::string interfaceText = drive.GetAttributeText(ATTR_NAME_INTERFACE);
    // Plain SAS and SATA share the readers of their SSD forms.
    if (interfaceText == ATTR_VALUE_INTERFACE_SAS || interfaceText == ATTR_VALUE_INTERFACE_SAS_SSD) {
        // The same object both receives the attributes and carries the SCSI commands.
        ReadSASLogPages(drive, drive);
    } else if (interfaceText == ATTR_VALUE_INTERFACE_SATA || interfaceText == ATTR_VALUE_INTERFACE_SATA_SSD) {
        ReadSATALogs(drive, drive);
    } else if (interfaceText == ATTR_VALUE_INTERFACE_NVME) {
        // One object serves as the publishing device, the NVMe route and the SCSI fallback route.
        ReadNVMeHealthLog(drive, drive, drive);
    }
    return Core::OperationReturn(ATTR_VALUE_STATUS_SUCCESS);
}

Core::OperationReturn ReadExtendedInfo::visit(Schema::PhysicalDrive& drive)
{
    const std::string interfaceText = drive.GetAttributeText(ATTR_NAME_INTERFACE);
    // Any other interface, NVMe included, returns success with nothing read.
    if (interfaceText == ATTR_VALUE_INTERFACE_SAS_SSD) {
        ReadSASLogPages(drive, drive);
    } else if (interfaceText == ATTR_VALUE_INTERFACE_SATA_SSD) {
        ReadSATALogs(drive, drive);
    }
    return Core::OperationReturn(ATTR_VALUE_STATUS_SUCCESS);
}

}  // namespace Operations

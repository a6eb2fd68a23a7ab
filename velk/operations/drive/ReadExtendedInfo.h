#pragma once
// Reads a solid-state drive's own health and wear logs into its attributes
// at every re-enumeration (top-down pass): the logs it keeps, power-on hours,
// the share of its rated endurance used, whether its log is full or it has
// tripped its wear-out alarm, power cycles and the days left until wear-out;
// for NVMe drives also the drive's status, critical warnings and
// temperature. SAS drives are read with LOG SENSE, SATA drives with READ LOG
// EXT and NVMe drives with GET LOG PAGE (LOG SENSE when that fails). The
// result always succeeds; what could not be read stays unpublished.

#include <string>

#include "velk/core/DeviceOperation.h"
#include "velk/core/OperationReturn.h"
#include "velk/core/SharedPtr.h"
#include "velk/schema/Visitors.h"

class ATADevice;
class NVMEDevice;
class SCSIDevice;

namespace Core {
class Device;
}

namespace Operations {

class ReadExtendedInfo : public Schema::VisitorPhysicalDrive,
                         public Schema::VisitorNonKorvexPhysicalDrive,
                         public Core::DeviceOperation {
public:
    ReadExtendedInfo();
    ~ReadExtendedInfo() override;

    using Core::DeviceOperation::visit;
    // A drive outside the RAID controllers: the reader of its interface.
    Core::OperationReturn visit(Schema::NonKorvexPhysicalDrive& drive) override;
    // A SAS or SATA solid-state drive behind a RAID controller, through it.
    Core::OperationReturn visit(Schema::PhysicalDrive& drive) override;
    std::string GetName() const override;
    int GetKind() const override;

    // SAS: the supported log pages, the wear page and the informational
    // exceptions page, through the drive's SCSI route.
    static void ReadSASLogPages(Core::Device& drive, SCSIDevice& route);
    // SATA: the log directory and the wear log, through the drive's ATA route.
    static void ReadSATALogs(Core::Device& drive, ATADevice& route);
    // NVMe: the SMART / health log through the NVMe route; when that fails,
    // the supported log pages and the temperature through the SCSI route.
    static void ReadNVMeHealthLog(Core::Device& drive, NVMEDevice& nvmeRoute, SCSIDevice& scsiRoute);
    // The days left until wear-out from the endurance used (percent) and the
    // power-on hours, with the 56-day and utilization warnings; both
    // warnings are published also when no estimate can be made.
    static void PublishWearOutEstimate(Core::Device& drive, double utilization, double hours);

private:
    // Allowed on drives whose interface is SAS SSD, SATA SSD or NVMe.
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations

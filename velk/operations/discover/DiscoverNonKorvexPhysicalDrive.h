#pragma once
// Discovery of the drives no RAID controller manages: the disks behind a
// host bus adapter (a CSMI adapter, an NVMe adapter or any other storage
// adapter the system lists) and the drives of an enclosure found behind a
// CSMI adapter. Each drive is read through its own command interfaces (SCSI,
// ATA or NVMe) for its world-wide identifier, serial number and the rest of
// its identity, and published when that read accepts it. A CSMI adapter
// leaves to an enclosure only the drives that an enclosure published under
// it in the same pass lists; every other drive stays under the adapter.

#include <string>

#include "velk/core/OperationReturn.h"
#include "velk/core/SharedPtr.h"
#include "velk/operations/DiscoverOperation.h"
#include "velk/schema/Visitors.h"

namespace Schema {
class NonKorvexPhysicalDrive;
}

namespace Operations {

class DiscoverNonKorvexPhysicalDrive : public Schema::VisitorHostBusAdapter,
                                       public Schema::VisitorStorageEnclosure,
                                       public DiscoverOperation {
public:
    DiscoverNonKorvexPhysicalDrive();
    ~DiscoverNonKorvexPhysicalDrive() override;

    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::HostBusAdapter& adapter) override;
    Core::OperationReturn visit(Schema::StorageEnclosure& enclosure) override;
    std::string GetName() const override;

    // The disks the system lists under a non-CSMI adapter, each read as
    // DiscoverDevice reads it, in list order, with the adapter's address as
    // the NVMe address; an NVMe drive is published once, as its first
    // namespace read gives it.
    void DiscoverAdapterDevices(Schema::HostBusAdapter& adapter, const std::string& adapterAddress,
                                bool nvmeAdapter) const;
    // Reads one disk by its transport (every disk of an NVMe adapter as an
    // NVMe drive; "SCSI" with SCSI INQUIRY; "SCSIPT" and "ATA" with ATA
    // IDENTIFY DEVICE; "NVME" as an NVMe drive; anything else not at all)
    // and publishes it under the adapter when the read accepts it.
    static void DiscoverDevice(Schema::HostBusAdapter& adapter, const std::string& address, bool nvmeAdapter,
                               const std::string& nvmeAddress);

    // The identity reads. Each sets the drive's key (its world-wide
    // identifier, or its serial number; none when the drive gives neither),
    // publishes what it read and answers whether the drive is published.
    //
    // SCSI: INQUIRY, the supported, device identification, unit serial
    // number and block device characteristics pages (or MODE SENSE page 4)
    // unless skipInquiry, then READ CAPACITY. An NVMe drive read this way
    // takes the NVMe interface and the key WWID ":" serial number.
    static bool IdentifySCSIDrive(Schema::NonKorvexPhysicalDrive& drive, bool nvme, bool skipInquiry);
    // ATA IDENTIFY DEVICE through ATA pass-through.
    static bool IdentifyATADrive(Schema::NonKorvexPhysicalDrive& drive);
    // NVMe Identify Controller through the NVMe address, then the SCSI
    // read for the capacity (and, when Identify failed, for the identity).
    static bool IdentifyNVMEDrive(Schema::NonKorvexPhysicalDrive& drive);

private:
    // Reads one disk as DiscoverDevice does; the drive when the read
    // accepts it, else none.
    static Common::shared_ptr<Core::Device> IdentifyDevice(const std::string& address, bool nvmeAdapter,
                                                           const std::string& nvmeAddress);
    // The drives of a CSMI adapter's device map, from the pass's walk of
    // its domain.
    void DiscoverCsmiDevices(Schema::HostBusAdapter& adapter);
};

}  // namespace Operations

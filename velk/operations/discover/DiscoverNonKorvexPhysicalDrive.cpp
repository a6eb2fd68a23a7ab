/*
 * Finds drives outside RAID control under host bus adapters and storage enclosures, and publishes
 * each one that an identity read accepts. A CSMI adapter's drives come from a walk of its domain,
 * skipping any address that an enclosure present under the adapter lists. Other adapters list
 * their disks through AdapterDisks, and IdentifyDevice picks the SCSI, ATA or NVMe read from each
 * disk's transport or from the adapter's NVMe type. Enclosure drives are read only through SCSI,
 * with inquiry. Only enclosures already present under the adapter when it is visited take drives
 * away from it.
 */
#include "velk/operations/discover/DiscoverNonKorvexPhysicalDrive.h"

#include <algorithm>
#include <set>

#include "velk/core/List.h"
#include "velk/operations/discover/AdapterDisks.h"
#include "velk/operations/discover/AdapterDomainWalk.h"
#include "velk/schema/HostBusAdapter.h"
#include "velk/schema/NonKorvexPhysicalDrive.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/schema/StorageEnclosure.h"
#include "velk/system/DeviceAddress.h"
#include "velk/system/PhysicalDeviceAddressMap.h"

namespace Operations {

namespace {

using DrivePtr = Common::shared_ptr<Core::Device>;

// The cast is unchecked. It holds because every caller passes a pointer it has just built as a
// NonKorvexPhysicalDrive.
Schema::NonKorvexPhysicalDrive& AsDrive(const DrivePtr& drive)
{
    return static_cast<Schema::NonKorvexPhysicalDrive&>(*drive);
}

// The drive addresses of the enclosures under the adapter that the
// enclosure discovery published in this pass; an enclosure left from an
// earlier pass (still marked stale) claims none.
Schema::StorageEnclosure::AddressList EnclosureDriveAddresses(Schema::HostBusAdapter& adapter)
{
    Schema::StorageEnclosure::AddressList claimed;
    for (auto it = adapter.BeginChildren(); it != adapter.EndChildren(); ++it) {
        auto* enclosure = dynamic_cast<Schema::StorageEnclosure*>(it->get());
        // Children that are not enclosures, or enclosures not marked present, add no addresses.
        if (enclosure == nullptr || !enclosure->IsPresent()) {
            continue;
        }
        for (const std::string& address : enclosure->GetDriveAddresses()) {
            claimed.push_back(address);
        }
    }
    return claimed;
}

bool IsClaimed(const Schema::StorageEnclosure::AddressList& claimed, const std::string& address)
{
    // Matches through IsSameDevice rather than string equality, so two different strings for one
    // device still count as claimed. An empty list claims nothing.
    return std::any_of(claimed.begin(), claimed.end(),
                       [&](const std::string& other) { return Core::SysMod::IsSameDevice(other, address); });
}

// The identity read a disk of a non-CSMI adapter gets.
enum class Identity { None, Scsi, Ata, Nvme };

// An NVMe adapter forces the NVMe read whatever the address says. Otherwise the address's bus-type
// field decides, and a missing or unknown transport gives None, so the disk is skipped.
Identity IdentityOf(const std::string& address, bool nvmeAdapter)
{
    if (nvmeAdapter) {
        return Identity::Nvme;
    }
    const std::string transport = Core::SysMod::GetAddressField(address, Core::SysMod::FieldBusType);
    if (transport == "SCSI") {
        return Identity::Scsi;
    }
    if (transport == "SCSIPT" || transport == "ATA") {
        return Identity::Ata;
    }
    if (transport == "NVME") {
        return Identity::Nvme;
    }
    return Identity::None;
}

}  // namespace

DiscoverNonKorvexPhysicalDrive::DiscoverNonKorvexPhysicalDrive() = default;

DiscoverNonKorvexPhysicalDrive::~DiscoverNonKorvexPhysicalDrive() = default;

std::string DiscoverNonKorvexPhysicalDrive::GetName() const
{
    return OPERATION_DISCOVER_NON_KORVEX_PHYSICAL_DRIVES;
}

Core::OperationReturn DiscoverNonKorvexPhysicalDrive::visit(Schema::HostBusAdapter& adapter)
{
    // Any type other than CSMI, including an empty one, takes the non-CSMI path. Only the exact
    // NVMe type sets the NVMe flag.
    const std::string type = adapter.GetAttributeText(ATTR_NAME_ADAPTER_TYPE);
    if (type == ATTR_VALUE_ADAPTER_TYPE_CSMI_HBA) {
        DiscoverCsmiDevices(adapter);
    } else {
        DiscoverAdapterDevices(adapter, adapter.GetDeviceAddress(), type == ATTR_VALUE_ADAPTER_TYPE_NVME);
    }
    // Succeeds whatever the reads found; a drive that fails its read is just not published.
    return Core::OperationReturn(ATTR_VALUE_STATUS_SUCCESS);
}

Core::OperationReturn DiscoverNonKorvexPhysicalDrive::visit(Schema::StorageEnclosure& enclosure)
{
    for (const std::string& address : enclosure.GetDriveAddresses()) {
        // The address serves as both the drive address and its NVMe address.
        const DrivePtr drive(new Schema::NonKorvexPhysicalDrive(address, address));
        if (IdentifySCSIDrive(AsDrive(drive), false, false)) {
            PublishChild(enclosure, drive);
        }
    }
    return Core::OperationReturn(ATTR_VALUE_STATUS_SUCCESS);
}

void DiscoverNonKorvexPhysicalDrive::DiscoverCsmiDevices(Schema::HostBusAdapter& adapter)
{
    const Schema::StorageEnclosure::AddressList claimed = EnclosureDriveAddresses(adapter);
    Core::SysMod::PhysicalDeviceAddressMap addresses(AdapterDomainWalk(*this, adapter));
    // Only entries of the physical-drive kind in the walked map are considered.
    for (auto it = addresses.begin(Core::SysMod::KindPhysicalDrive);
         it != addresses.end(Core::SysMod::KindPhysicalDrive); ++it) {
        if (IsClaimed(claimed, *it)) {
            continue;
        }
        const DrivePtr drive(new Schema::NonKorvexPhysicalDrive(*it, *it));
        if (IdentifySCSIDrive(AsDrive(drive), false, false)) {
            PublishChild(adapter, drive);
        }
    }
}

void DiscoverNonKorvexPhysicalDrive::DiscoverAdapterDevices(Schema::HostBusAdapter& adapter,
                                                            const std::string& adapterAddress, bool nvmeAdapter) const
{
    // The namespaces of one NVMe drive are the one drive: the first of them
    // published in this pass gives its capacity, and the others leave it so.
    std::set<std::string> nvmeDrives;
    for (const std::string& address : AdapterDisks(*this, adapterAddress)) {
        // The adapter's own address becomes every drive's NVMe address.
        const DrivePtr drive = IdentifyDevice(address, nvmeAdapter, adapterAddress);
        // A non-NVMe disk that was read is always published. An NVMe disk is published only when
        // inserting its unique id into the set reports the id as new, so namespaces sharing one id
        // yield one drive: the first in list order.
        if (drive && (IdentityOf(address, nvmeAdapter) != Identity::Nvme ||
                      nvmeDrives.insert(drive->GetUniqueId()).second)) {
            PublishChild(adapter, drive);
        }
    }
}

void DiscoverNonKorvexPhysicalDrive::DiscoverDevice(Schema::HostBusAdapter& adapter, const std::string& address,
                                                    bool nvmeAdapter, const std::string& nvmeAddress)
{
    const DrivePtr drive = IdentifyDevice(address, nvmeAdapter, nvmeAddress);
    if (drive) {
        PublishChild(adapter, drive);
    }
}

Common::shared_ptr<Core::Device> DiscoverNonKorvexPhysicalDrive::IdentifyDevice(const std::string& address,
                                                                                bool nvmeAdapter,
                                                                                const std::string& nvmeAddress)
{
    const Identity identity = IdentityOf(address, nvmeAdapter);
    if (identity == Identity::None) {
        return DrivePtr();
    }
    // The drive is built before the read because each read fills its attributes in place.
    const DrivePtr drive(new Schema::NonKorvexPhysicalDrive(address, nvmeAddress));
    bool accepted = false;
    switch (identity) {
    case Identity::Scsi:
        accepted = IdentifySCSIDrive(AsDrive(drive), false, false);
        break;
    case Identity::Ata:
        accepted = IdentifyATADrive(AsDrive(drive));
        break;
    case Identity::Nvme:
        accepted = IdentifyNVMEDrive(AsDrive(drive));
        break;
    case Identity::None:
        break;
    }
    // A rejected read drops the newly built drive, and the caller gets an empty pointer.
    return accepted ? drive : DrivePtr();
}

}  // namespace Operations

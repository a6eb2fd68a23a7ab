#pragma once
// A physical drive the library reaches without one of its RAID controllers in
// between: a SAS or SATA drive behind a plain host bus adapter or in an
// enclosure, or an NVMe drive. It has no controller-relative identity; the
// discovery gives it an identity text of its own (normally its serial
// number), and it takes SCSI, ATA, CSMI and NVMe commands directly.

#include <string>

#include "velk/core/CloneableInherit.h"
#include "velk/core/DeviceComposite.h"
#include "velk/core/OperationRegistry.h"
#include "velk/system/ConcreteATADevice.h"
#include "velk/system/ConcreteCSMIDevice.h"
#include "velk/system/ConcreteNVMEDevice.h"
#include "velk/system/ConcreteSCSIDevice.h"

namespace Schema {

class NonKorvexPhysicalDrive
    : public Common::CloneableInherit<Core::DeviceComposite, Common::shared_ptr<Core::Device>, NonKorvexPhysicalDrive>,
      public ConcreteSCSIDevice,
      public ConcreteATADevice,
      public ConcreteCSMIDevice,
      public ConcreteNVMEDevice,
      public DeviceOperationRegistry<NonKorvexPhysicalDrive> {
public:
    // SCSI, ATA and CSMI commands go to address, NVMe commands to nvmeAddress.
    NonKorvexPhysicalDrive(const std::string& address, const std::string& nvmeAddress);
    NonKorvexPhysicalDrive(const NonKorvexPhysicalDrive& other);
    ~NonKorvexPhysicalDrive() override;

    // The same identity text. A drive without one is the same device only as
    // another without one whose address names the same device.
    bool IsSameDevice(Common::shared_ptr<Core::Device> other) override;
    // Clears the attributes: the twin's become the drive's only ones.
    void Update(Common::shared_ptr<Core::Device> twin) override;
    // "NONQJPD:" and the identity text; without one, "NONQJPD::" and the
    // decimal CRC-32 of the address's base id and protocol address.
    std::string BuildUniqueId() override;
    Core::OperationReturn AcceptOperation(Core::VisitorDevice& operation) override;

    void SetSerialNumber(const std::string& identity);
    std::string GetSerialNumber() const;

private:
    std::string identity_;
};

}  // namespace Schema

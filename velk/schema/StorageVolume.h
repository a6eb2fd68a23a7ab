#pragma once
// One disk of the operating system below an array controller or host bus
// adapter: a logical drive the controller exposes, or a drive behind the
// adapter. SCSI commands go to the disk's own address.

#include <string>

#include "velk/core/CloneableInherit.h"
#include "velk/core/DeviceComposite.h"
#include "velk/core/OperationRegistry.h"
#include "velk/system/ConcreteSCSIDevice.h"

namespace Schema {

class StorageVolume
    : public Common::CloneableInherit<Core::DeviceComposite, Common::shared_ptr<Core::Device>, StorageVolume>,
      public ConcreteSCSIDevice,
      public DeviceOperationRegistry<StorageVolume> {
public:
    // The volume's key is its unique identifier; a disk that reports none is
    // known by "VSN_" and its trimmed serial number, and one without either
    // by "CHK_" and the decimal CRC-32 of its address text.
    StorageVolume(const std::string& address, const std::string& uniqueIdentifier, const std::string& model,
                  const std::string& serialNumber);
    StorageVolume(const StorageVolume& other);
    ~StorageVolume() override;

    // Another storage volume with the same key.
    bool IsSameDevice(Common::shared_ptr<Core::Device> other) override;
    // The controller's id, ",SV:" and the key.
    std::string BuildUniqueId() override;
    Core::OperationReturn AcceptOperation(Core::VisitorDevice& operation) override;

private:
    std::string identifier_;
    std::string model_;
    std::string serialNumber_;
};

}  // namespace Schema

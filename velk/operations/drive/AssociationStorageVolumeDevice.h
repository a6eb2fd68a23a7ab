#pragma once
// Links an operating-system storage volume and the device behind it, both
// ways ("ASSOCIATION_STORAGE_VOLUME_DEVICE"): below a host bus adapter its
// drives; below an array controller its physical drives (HBA or mixed
// mode) and its logical drives (RAID or mixed mode), then, when the last
// of those searches linked nothing, its remote volumes. A volume with no
// controller above it is linked to nothing.

#include <string>

#include "velk/core/DeviceAssociationOperation.h"
#include "velk/core/OperationReturn.h"

namespace Operations {

class AssociationStorageVolumeDevice : public Core::DeviceAssociationOperation {
public:
    AssociationStorageVolumeDevice();
    ~AssociationStorageVolumeDevice() override;

    Core::OperationReturn visit(Core::Device& device) override;
    std::string GetName() const override;
};

// Logical drives and remote volumes by the volume's unique identifier;
// physical drives by the volume's model and serial number (the drive's
// texts trimmed), else by the drive's WWID equal to a non-empty unique
// identifier.
class StorageVolumeLogicalDrivePredicate : public Core::DeviceAssociationOperation::AssociationPredicate {
public:
    using AssociationPredicate::AssociationPredicate;
    bool Matches(Common::shared_ptr<Core::Device> device, Common::shared_ptr<Core::Device> candidate) override;
};

}  // namespace Operations

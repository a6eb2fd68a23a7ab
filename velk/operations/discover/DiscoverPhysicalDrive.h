#pragma once
// Physical drive discovery. On an array controller it publishes the drives
// that lie in none of the controller's present boxes, on a drive cage the
// drives in the cage's map. Each drive's role (data, spare, unassigned, HBA
// mode, not usable for RAID) is worked out from the controller's identify
// data, its logical drives and the arrays that hold no logical drive, and
// handed to the drive as its drive-type code. Sends only reading commands.

#include <cstdint>
#include <string>

#include "velk/core/OperationReturn.h"
#include "velk/operations/DiscoverOperation.h"
#include "velk/schema/Visitors.h"

class BMICDevice;
class PhysicalDriveMap;

namespace Operations {

class DiscoverPhysicalDrive : public Schema::VisitorArrayController,
                             public Schema::VisitorDriveCage,
                             public DiscoverOperation {
public:
    DiscoverPhysicalDrive();
    ~DiscoverPhysicalDrive() override;

    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& controller) override;
    Core::OperationReturn visit(Schema::DriveCage& cage) override;
    std::string GetName() const override;

private:
    // The visit's body for the visited device and its BMIC side.
    Core::OperationReturn DiscoverDrives(Core::Device& device, BMICDevice& bmic) const;
};

}  // namespace Operations

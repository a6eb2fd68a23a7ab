#pragma once
// One drive cage of an enclosure: the enclosure bus position through which
// it was read, the connector name the controller gives it and the map of the
// controller's physical drives that sit in it.

#include <string>

#include "velk/commands/DriveMap.h"
#include "velk/core/CloneableInherit.h"
#include "velk/core/DeviceComposite.h"
#include "velk/core/OperationRegistry.h"
#include "velk/system/BMICForwardDevice.h"

namespace Schema {

class DriveCage : public Common::CloneableInherit<Core::DeviceComposite, Common::shared_ptr<Core::Device>, DriveCage>,
                  public BMICForwardDevice,
                  public DeviceOperationRegistry<DriveCage> {
public:
    DriveCage(unsigned char busIndex, unsigned char cageIndex, const std::string& port,
              const PhysicalDriveMap& driveMap);
    DriveCage(const DriveCage& other);
    ~DriveCage() override;

    // The same bus index, cage index and port.
    bool IsSameDevice(Common::shared_ptr<Core::Device> other) override;
    // Takes the twin's indexes, port and whole drive map.
    void Update(Common::shared_ptr<Core::Device> twin) override;
    // The controller's id, ",DC:", then bus index, cage index and port with
    // nothing between them (what hosts read, so it stays in this form even
    // though two cages can share it).
    std::string BuildUniqueId() override;
    Core::OperationReturn AcceptOperation(Core::VisitorDevice& operation) override;

    unsigned char GetBusIndex() const;
    unsigned char GetCageIndex() const;
    const PhysicalDriveMap& GetPhysicalDriveMap() const;

private:
    unsigned char busIndex_;
    unsigned char cageIndex_;
    std::string port_;
    PhysicalDriveMap driveMap_;
};

}  // namespace Schema

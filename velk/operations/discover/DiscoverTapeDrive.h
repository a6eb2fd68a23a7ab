#pragma once
// Tape drive discovery. On an array controller it publishes the tape drives
// that lie in none of the controller's present boxes, on a drive cage the
// tape drives in the cage. A drive is taken when the controller's special
// inquiry answers for it with a sequential-access, write-once or optical
// device type; each carries its place and paths (from the controller's
// identify data of the drive), its identity, its recovery mode and its
// status. Sends only reading commands; only a failed IDENTIFY CONTROLLER
// fails the visit.

#include <cstddef>
#include <cstdint>
#include <string>

#include "velk/core/OperationReturn.h"
#include "velk/operations/DiscoverOperation.h"
#include "velk/schema/Visitors.h"

class BMICDevice;

namespace Schema {
class TapeDrive;
}

namespace Operations {

class DiscoverTapeDrive : public Schema::VisitorArrayController,
                          public Schema::VisitorDriveCage,
                          public DiscoverOperation {
public:
    DiscoverTapeDrive();
    ~DiscoverTapeDrive() override;

    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& controller) override;
    Core::OperationReturn visit(Schema::DriveCage& cage) override;
    std::string GetName() const override;

    // The visit's body for the visited device and its BMIC side.
    Core::OperationReturn DiscoverTapeDrives(Core::Device& device, BMICDevice& bmic) const;

private:
    // The place, paths, WWID and multi-domain status a successful identify
    // of the drive reports, as the controller's long connector names and
    // multiple paths allow.
    static void PublishPlacement(Schema::TapeDrive& tape, const unsigned char* identify, std::size_t size,
                                 const Core::Device& controller);
    // The identity, recovery mode and status the special inquiry reports.
    static void PublishIdentity(Schema::TapeDrive& tape, const unsigned char* inquiry, std::size_t size);
};

}  // namespace Operations

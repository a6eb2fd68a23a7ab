/*
 * Models a drive cage that is identified by its bus index, cage index and port. The constructor
 * publishes the cage's type and port as attributes. IsSameDevice matches cages on those three
 * values, and Update lets a newly discovered twin overwrite them along with the drive map. The
 * cage's id is nested under the nearest controller found above it, and operations are routed to
 * the drive-cage visitor.
 */
#include "velk/schema/DriveCage.h"

#include "velk/core/Conversions.h"
#include "velk/schema/AcceptOperation.h"
#include "velk/schema/NestedIdentity.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/schema/Visitors.h"

namespace Schema {

namespace {
using Attribute = Common::pair<std::string, Core::AttributeValue>;
}  // namespace

DriveCage::DriveCage(unsigned char busIndex, unsigned char cageIndex, const std::string& port,
                     const PhysicalDriveMap& driveMap)
    : busIndex_(busIndex), cageIndex_(cageIndex), port_(port), driveMap_(driveMap) {
    AddAttribute(Attribute(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_DRIVE_CAGE));
    AddAttribute(Attribute(ATTR_NAME_PORT, port_));
}

DriveCage::DriveCage(const DriveCage& other) = default;

DriveCage::~DriveCage() = default;

bool DriveCage::IsSameDevice(Common::shared_ptr<Core::Device> other) {
    const DriveCage* cage = dynamic_cast<const DriveCage*>(other.get());
    // The drive map takes no part in the match, so a cage whose drives changed still matches and
    // can then be refreshed through Update.
    return cage != nullptr && cage->busIndex_ == busIndex_ && cage->cageIndex_ == cageIndex_ && cage->port_ == port_;
}

void DriveCage::Update(Common::shared_ptr<Core::Device> twin) {
    const DriveCage* fresh = dynamic_cast<const DriveCage*>(twin.get());
    // A twin of another type, or the cage itself, leaves every field untouched.
    if (fresh == nullptr || fresh == this) return;
    busIndex_ = fresh->busIndex_;
    cageIndex_ = fresh->cageIndex_;
    port_ = fresh->port_;
    driveMap_ = fresh->driveMap_;
}

std::string DriveCage::BuildUniqueId() {
    // For example, bus 1, cage 2 and port "1I" give the suffix "121I" once ByteToString turns each
    // byte into its text.
    return NestedUniqueId(*this, FindControllerAbove(*this), ",DC:",
                          Common::ByteToString(busIndex_) + Common::ByteToString(cageIndex_) + port_);
}

Core::OperationReturn DriveCage::AcceptOperation(Core::VisitorDevice& operation) {
    return DispatchToVisitor<VisitorDriveCage>(*this, operation);
}

unsigned char DriveCage::GetBusIndex() const { return busIndex_; }

unsigned char DriveCage::GetCageIndex() const { return cageIndex_; }

const PhysicalDriveMap& DriveCage::GetPhysicalDriveMap() const { return driveMap_; }

}  // namespace Schema

#pragma once
// Links a spare physical drive that its controller has activated and the
// data drive it stands in for, both ways ("ASSOCIATION_ACTIVE_SPARE"). The
// controller tells, logical drive by logical drive, which spares are active
// and whom they replace. Only spare drives of a controller with logical
// drives are visited.

#include <optional>
#include <string>

#include "velk/core/DeviceAssociationOperation.h"
#include "velk/core/Filter.h"
#include "velk/core/Map.h"
#include "velk/core/OperationReturn.h"

namespace Operations {

class AssociationPhysicalDrivePhysicalDrive : public Core::DeviceAssociationOperation {
public:
    AssociationPhysicalDrivePhysicalDrive();
    ~AssociationPhysicalDrivePhysicalDrive() override;

    Core::OperationReturn visit(Core::Device& device) override;
    std::string GetName() const override;

private:
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

// Refuses a device whose controller has no logical drive configured, a
// device that is not a physical drive, and a drive that is not a spare, in
// that order.
class AssociationPhysicalDrivePhysicalDriveFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

// A data drive that the visited spare replaces in one of the controller's
// logical drives.
class ActiveSparePredicate : public Core::DeviceAssociationOperation::AssociationPredicate {
public:
    using AssociationPredicate::AssociationPredicate;
    using ActiveSpareMap = Common::map<unsigned short, unsigned short>;

    bool Matches(Common::shared_ptr<Core::Device> device, Common::shared_ptr<Core::Device> candidate) override;

    // The active spares of one logical drive, each with the drive it
    // replaces, as the controller's logical drive status gives them; none
    // when the status cannot be read. Fields the reply places outside
    // itself give no spare, or no replaced drive. `whole` tells whether the
    // controller moved its whole reply: one answered short (a data underrun)
    // or with more than the buffer took (a data overrun or a size field
    // reporting more, as a read at the record's size after a failed size
    // probe is) still gives the spares found in what came back.
    static std::optional<ActiveSpareMap> BuildActiveSpareMap(Common::shared_ptr<Core::Device> logicalDrive,
                                                             bool& whole);

private:
    // Whether the logical drive's map has `spare` standing in for `data`.
    // The map is built on the logical drive's first lookup and kept for the
    // rest of the visit, which asks it for every candidate. A status that
    // cannot be read, or that came back short or overran its buffer, is not
    // kept: such a reply serves the lookup that read it, and the next lookup
    // asks again.
    bool Replaces(const Common::shared_ptr<Core::Device>& logicalDrive, unsigned short spare, unsigned short data);

    Common::map<const Core::Device*, ActiveSpareMap> built_;
};

}  // namespace Operations

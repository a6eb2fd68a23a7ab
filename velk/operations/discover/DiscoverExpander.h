#pragma once
// Expander discovery: publishes the SAS expanders an array controller
// reports among its physical devices, each identified with IDENTIFY
// PHYSICAL DRIVE: on the controller those the identify data places on the
// controller itself, on a storage enclosure those the enclosure's bus
// parameters list or, when it lists none, those the identify data places in
// the enclosure's box. An expander whose identify fails is left out and the
// walk goes on; the visit then fails with the first failure's status.

#include <cstdint>
#include <string>
#include <vector>

#include "velk/core/OperationReturn.h"
#include "velk/operations/DiscoverOperation.h"
#include "velk/schema/Visitors.h"

class BMICDevice;
class ConcreteSCSIDevice;

namespace Operations {

class DiscoverExpander : public Schema::VisitorArrayController,
                         public Schema::VisitorStorageEnclosure,
                         public DiscoverOperation {
public:
    DiscoverExpander();
    ~DiscoverExpander() override;

    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& controller) override;
    Core::OperationReturn visit(Schema::StorageEnclosure& enclosure) override;
    std::string GetName() const override;

private:
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;

    // Publishes under the parent the controller's expanders that belong
    // there: those listed when the list is not empty, else those whose
    // identify data names the box.
    Core::OperationReturn PublishExpanders(Core::Device& parent, BMICDevice& bmic, const ConcreteSCSIDevice& scsi,
                                           uint8_t box, const std::vector<uint16_t>& listed) const;
};

}  // namespace Operations

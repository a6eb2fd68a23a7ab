#pragma once
// Phy discovery on a SAS device behind an array controller (an expander, a
// physical drive, an enclosure processor or a tape drive): one phy child for
// each phy the controller's identify-physical-drive data of the device
// lists, with what is attached to it and its link rates. A phy whose entry
// would lie past the identify data is not read. Devices below a host bus
// adapter are not visited.

#include <cstdint>
#include <string>

#include "velk/core/Filter.h"
#include "velk/core/OperationReturn.h"
#include "velk/operations/DiscoverOperation.h"
#include "velk/schema/Visitors.h"

class BMICDevice;

namespace Operations {

// Not applicable to a device without an array controller at or above it.
class WriteDiscoverPhyFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

class DiscoverPhy : public Schema::VisitorExpander,
                    public Schema::VisitorPhysicalDrive,
                    public Schema::VisitorSEP,
                    public Schema::VisitorTapeDrive,
                    public DiscoverOperation {
public:
    DiscoverPhy();
    ~DiscoverPhy() override;

    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::Expander& expander) override;
    Core::OperationReturn visit(Schema::PhysicalDrive& drive) override;
    Core::OperationReturn visit(Schema::SEP& sep) override;
    Core::OperationReturn visit(Schema::TapeDrive& tape) override;
    std::string GetName() const override;

    // Reads the identify data of device number n through the device's BMIC
    // side and publishes its phys to it; the result carries a failed read's
    // status.
    static Core::OperationReturn PublishPhys(Core::Device& device, BMICDevice& bmic, uint16_t n);

private:
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations

#pragma once
// Enclosure processor discovery. On an array controller it publishes the
// enclosure processors that sit on the controller itself; on a storage
// enclosure below an array controller, those of the enclosure's box: the
// ones the box lists among its special entries, or, when it lists none or a
// number the controller does not report as an enclosure processor, every
// processor whose identify data names the box. Each processor gets its
// identity, place, active path, component firmware versions and display
// name. On an enclosure found through a host bus adapter it publishes the
// processor the enclosure walk stored in the enclosure, with its component
// versions. Sends only reading commands.

#include <cstdint>
#include <string>
#include <vector>

#include "velk/core/OperationReturn.h"
#include "velk/core/SharedPtr.h"
#include "velk/operations/DiscoverOperation.h"
#include "velk/schema/Visitors.h"

class BMICDevice;
class ConcreteSCSIDevice;

namespace Schema {
class SEP;
}

namespace Operations {

class DiscoverSEP : public Schema::VisitorArrayController,
                    public Schema::VisitorStorageEnclosure,
                    public DiscoverOperation {
public:
    // The box index of the controller itself in an identify reply.
    static constexpr uint8_t kControllerBoxIndex = 255;

    DiscoverSEP();
    ~DiscoverSEP() override;

    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& controller) override;
    Core::OperationReturn visit(Schema::StorageEnclosure& enclosure) override;
    std::string GetName() const override;

    // Publishes under `parent` the enclosure processors of the box: the
    // listed device numbers when every one names an enclosure processor of
    // the controller (a processor that fails its identify is left out and
    // the result stays successful), else every processor whose identify
    // data names the box index (one failing its identify is left out; the
    // result then carries the first failure's status).
    Core::OperationReturn PublishSEPs(Core::Device& parent, BMICDevice& bmic, const ConcreteSCSIDevice& scsi,
                                      uint8_t boxIndex, const std::vector<uint16_t>& listed) const;
    // Reads one processor's identify data and, when it succeeds (and, with
    // checkBox, names the box index), publishes the processor under `parent`
    // with its attributes. The result carries a failed identify's status.
    static Core::OperationReturn PublishSEP(Core::Device& parent, Common::shared_ptr<Core::Device> controller,
                                            BMICDevice& bmic, Common::shared_ptr<Schema::SEP> sep, uint8_t boxIndex,
                                            bool checkBox);
    // The display name of the processor's product id, "SEP" when the name
    // table holds no such id exactly.
    static void PublishSEPMarketingName(Schema::SEP& sep);
    // The firmware versions of the components of the processor's enclosure,
    // read as its product family reports them: from the vendor version
    // buffer, or from the enclosure services pages. Failed reads publish
    // nothing.
    static void PublishSEPComponentVersions(Common::shared_ptr<Core::Device> sep);

private:
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations

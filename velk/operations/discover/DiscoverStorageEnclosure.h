#pragma once
// Storage enclosure discovery. On an array controller it reads the bus
// parameters of each of the controller's boxes and publishes one enclosure
// per box (boxes whose keys coincide are merged into one), with its place,
// health, paths, identity and backplane controller, and removes the
// enclosures of the controller that were not found again. On a CSMI host bus
// adapter it walks the adapter's SAS topology from the expanders attached to
// the adapter and publishes one enclosure per expander with an enclosure
// processor, holding that processor and the addresses of the expander's
// drives.

#include <cstdint>
#include <string>

#include "velk/commands/ControllerRecords.h"
#include "velk/core/CopyPtr.h"
#include "velk/core/List.h"
#include "velk/core/Map.h"
#include "velk/core/OperationReturn.h"
#include "velk/core/SharedPtr.h"
#include "velk/operations/DiscoverOperation.h"
#include "velk/schema/Visitors.h"

class BMICDevice;

namespace Core::SysMod {
class PhysicalDeviceAddressMap;
}

namespace Schema {
class StorageEnclosure;
}

namespace Operations {

struct EnclosureHealth;

class DiscoverStorageEnclosure : public Schema::VisitorArrayController,
                                 public Schema::VisitorHostBusAdapter,
                                 public DiscoverOperation {
public:
    using BusParameters = Common::copy_ptr<_SENSE_BUS_PARAMETERS>;
    using KeyList = Common::list<std::string>;
    using DeviceList = Common::list<Common::shared_ptr<Core::Device>>;
    // Expander key -> the addresses below it (drives, enclosure processors
    // and the expander itself), in address-list order.
    using AttachedDevices = Common::map<std::string, Common::list<std::string>>;
    // Expander key -> the expander's address.
    using ExpanderAddresses = Common::map<std::string, std::string>;
    // Parent key -> the keys of the expanders attached to it.
    using ExpandersByParent = Common::map<std::string, Common::list<std::string>>;

    DiscoverStorageEnclosure();
    ~DiscoverStorageEnclosure() override;

    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& controller) override;
    // Always successful.
    Core::OperationReturn visit(Schema::HostBusAdapter& adapter) override;
    std::string GetName() const override;

    // Reads one box; true when it is present. A box whose key was created
    // earlier in the visit is merged into that enclosure; otherwise a new
    // enclosure is published and taken off the not-yet-seen list.
    static bool DiscoverBox(Schema::ArrayController& controller, BMICDevice& bmic, uint8_t& boxIndex,
                            uint8_t& secondIndex, KeyList& keys, DeviceList& notSeen,
                            Common::shared_ptr<Core::Device> controllerDevice);
    // Whether the box has a backplane controller and, when it has, its
    // versions, boot-loader state and product name.
    static void PublishBackplanePIC(Schema::StorageEnclosure& enclosure, const BusParameters& reply);
    // The display name of the enclosure's product id, "Storage Enclosure"
    // when the name table knows neither the id nor its normalized form.
    static void PublishEnclosureMarketingName(Common::shared_ptr<Core::Device> enclosure);
    // Publishes the enclosure of one expander (cascade depth `index`) when
    // an enclosure processor below it answers, then walks the expanders
    // attached to it one level deeper.
    static void WalkCSMIExpander(Schema::HostBusAdapter& adapter, Core::SysMod::PhysicalDeviceAddressMap& addresses,
                                 const std::string& expanderKey, AttachedDevices& attached,
                                 ExpanderAddresses& expanders, ExpandersByParent& expandersByParent,
                                 int64_t index);

private:
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;

    // A box whose key is new in the visit: its enclosure, published under
    // the controller and taken off the not-yet-seen list.
    static void CreateEnclosure(Schema::ArrayController& controller, const BusParameters& reply, uint8_t boxIndex,
                                uint8_t secondIndex, const std::string& serial, const std::string& key,
                                const EnclosureHealth& health, KeyList& keys, DeviceList& notSeen);
    // A further box of an enclosure created in the visit: its bus position
    // and health join the enclosure's. The fan and temperature texts of the
    // first box stay; the power supplies take the new text while the
    // enclosure's says they are not redundant.
    static void MergeEnclosure(const Common::shared_ptr<Core::Device>& controller, uint8_t boxIndex,
                               uint8_t secondIndex, const std::string& key, EnclosureHealth health);
};

}  // namespace Operations

#pragma once
// A storage adapter outside the maker's RAID line: a plain SAS or SATA host
// bus adapter, a CSMI adapter, an NVMe controller or any other storage port.
// It keeps no key: its id is built from whichever identifying attributes its
// discovery published, and two adapters are the same device when their ids
// are equal.

#include <string>

#include "velk/core/CloneableInherit.h"
#include "velk/core/DeviceComposite.h"
#include "velk/core/OperationRegistry.h"
#include "velk/core/OperationReturn.h"
#include "velk/system/ConcreteSCSIDevice.h"

namespace Schema {

class HostBusAdapter
    : public Common::CloneableInherit<Core::DeviceComposite, Common::shared_ptr<Core::Device>, HostBusAdapter>,
      public ConcreteSCSIDevice,
      public DeviceOperationRegistry<HostBusAdapter> {
public:
    explicit HostBusAdapter(const std::string& address);
    HostBusAdapter(const HostBusAdapter& other);
    ~HostBusAdapter() override;

    // Another adapter with the same id.
    bool IsSameDevice(Common::shared_ptr<Core::Device> other) override;
    // "HBA:" and the first identity present, in this order: the node name's
    // CRC-32 (with the IDE channel), the port world-wide name, the first SAS
    // address, the PCI location, the device id, the subsystem id, the
    // marketing name. An adapter with none of them is told apart by the
    // CRC-32 of its address's base id: ":Fallthru:" and that number.
    std::string BuildUniqueId() override;
    Core::OperationReturn AcceptOperation(Core::VisitorDevice& operation) override;
};

}  // namespace Schema

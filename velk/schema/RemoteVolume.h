#pragma once
// A volume of an external array that a controller reaches. It has no anchor:
// its identity is the volume identifier and number that discovery publishes
// on it.

#include <string>

#include "velk/core/CloneableInherit.h"
#include "velk/core/DeviceComposite.h"
#include "velk/core/OperationRegistry.h"

namespace Schema {

class RemoteVolume
    : public Common::CloneableInherit<Core::DeviceComposite, Common::shared_ptr<Core::Device>, RemoteVolume>,
      public DeviceOperationRegistry<RemoteVolume> {
public:
    RemoteVolume();
    RemoteVolume(const RemoteVolume& other);
    ~RemoteVolume() override;

    // Another remote volume with the same unique id.
    bool IsSameDevice(Common::shared_ptr<Core::Device> other) override;
    // "RV:", the volume identifier, then ",V:" and the volume number when
    // each is present.
    std::string BuildUniqueId() override;
    Core::OperationReturn AcceptOperation(Core::VisitorDevice& operation) override;
};

}  // namespace Schema

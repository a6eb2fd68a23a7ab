#pragma once
// A RAID controller the system lists but that cannot be used (no answer,
// offline, locked up, ...). It keeps the controller's place under the root
// so that its status can be reported; no command reaches it.

#include <string>

#include "velk/core/CloneableInherit.h"
#include "velk/core/DeviceComposite.h"
#include "velk/core/OperationRegistry.h"
#include "velk/core/OperationReturn.h"

namespace Schema {

class FailedArrayController
    : public Common::CloneableInherit<Core::DeviceComposite, Common::shared_ptr<Core::Device>, FailedArrayController>,
      public DeviceOperationRegistry<FailedArrayController> {
public:
    // The key is of the same kind as an array controller's.
    explicit FailedArrayController(const std::string& key);
    FailedArrayController(const FailedArrayController& other);
    ~FailedArrayController() override;

    // Another failed controller with the same key.
    bool IsSameDevice(Common::shared_ptr<Core::Device> other) override;
    std::string BuildUniqueId() override;
    Core::OperationReturn AcceptOperation(Core::VisitorDevice& operation) override;

private:
    std::string key_;
};

}  // namespace Schema

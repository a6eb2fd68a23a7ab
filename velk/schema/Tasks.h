#pragma once
// One background task of an array controller (such as its surface scan),
// known by its name. Its controller commands go up to the controller.

#include <string>

#include "velk/core/CloneableInherit.h"
#include "velk/core/DeviceComposite.h"
#include "velk/core/OperationRegistry.h"
#include "velk/core/OperationReturn.h"
#include "velk/system/BMICForwardDevice.h"

namespace Schema {

class Tasks : public Common::CloneableInherit<Core::DeviceComposite, Common::shared_ptr<Core::Device>, Tasks>,
              public BMICForwardDevice,
              public DeviceOperationRegistry<Tasks> {
public:
    // The controller's address is not kept: the task sends through its parent.
    Tasks(const std::string& address, const std::string& taskName);
    Tasks(const Tasks& other);
    ~Tasks() override;

    const std::string& GetTaskName() const { return taskName_; }

    // Another task with the same name (the newcomer's id, not yet attached,
    // is "xxx": comparing ids would never find the twin).
    bool IsSameDevice(Common::shared_ptr<Core::Device> other) override;
    // The array controller's id, ",Task:" and the name; "xxx" without a
    // parent, and the id it last carried when no array controller is above.
    std::string BuildUniqueId() override;
    Core::OperationReturn AcceptOperation(Core::VisitorDevice& operation) override;

private:
    std::string taskName_;
};

}  // namespace Schema

#pragma once
// The root of the library's device tree. It has no parent, so it keeps a
// handle to itself (whose count block starts at 0, so that the handle alone
// does not keep it alive) and hands that out as its shared pointer.

#include <string>

#include "velk/core/CloneableInherit.h"
#include "velk/core/DeviceComposite.h"
#include "velk/core/OperationRegistry.h"

namespace Schema {

class ModRoot : public Common::CloneableInherit<Core::DeviceComposite, Common::shared_ptr<Core::Device>, ModRoot>,
                public DeviceOperationRegistry<ModRoot> {
public:
    // Takes the next root number of the process: "MR:0", "MR:1", ...
    ModRoot();
    ModRoot(const ModRoot& other);
    ~ModRoot() override;

    bool IsSameDevice(Common::shared_ptr<Core::Device> other) override;
    Common::shared_ptr<Core::Device> GetSharedThis() override;
    std::string BuildUniqueId() override;
    Common::shared_ptr<Core::Device> Clone() override;
    Core::OperationReturn AcceptOperation(Core::VisitorDevice& operation) override;

private:
    std::string rootText_;
    Common::shared_ptr<Core::Device> self_;
};

}  // namespace Schema

#pragma once
// Switches the command read cache of the system layer: on the root device the
// process-wide switch and the default newly cached adapters take, on an array
// controller that controller's own caching, with an optional flush of its
// cached replies. Every switch is on exactly when its text is the enabling
// value; any other text turns it off, so no value is refused.

#include <string>

#include "velk/core/Capability.h"
#include "velk/core/DeviceOperation.h"
#include "velk/core/OperationReturn.h"
#include "velk/core/SharedPtr.h"

namespace Operations {

class WriteCacheSettings : public Core::DeviceOperation, public Core::CapabilityPublisher {
public:
    WriteCacheSettings();
    ~WriteCacheSettings() override;

    // Only missing arguments are reported; devices of another type are left
    // alone with SUCCESS.
    Core::OperationReturn visit(Core::Device& device) override;
    // The root's switch and default, or the controller's caching and, while
    // its adapter holds cached replies, the flush; the current marks follow
    // the system layer.
    Common::shared_ptr<Core::Capability> GetCapability(Common::shared_ptr<Core::Device> device) override;
    std::string GetName() const override;
    int GetKind() const override;

    // The controller side, for the adapter of the controller's address.
    Core::OperationReturn WriteDeviceCacheSettings(const std::string& address);

private:
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;

    Core::OperationReturn WriteRootSettings();
};

}  // namespace Operations

#pragma once
// Pauses or resumes background activity: an array controller's, together
// with its hot-plug events unless told otherwise, or that of an enclosure
// processor or drive behind a CSMI host bus adapter. Arguments:
// ATTR_NAME_BACKGROUND_ACTIVITY_STATE (required: enable resumes, disable
// pauses) and, on a controller only, the flag ATTR_NAME_DISABLE_HOTPLUG_EVENTS
// (true when absent). A state text other than the two sends nothing to a
// controller and pauses a processor or drive. The run reports success
// whatever the device answered.

#include <string>

#include "velk/core/Capability.h"
#include "velk/core/DeviceOperation.h"
#include "velk/core/OperationReturn.h"
#include "velk/core/SharedPtr.h"
#include "velk/schema/Visitors.h"

class CSMIDevice;

namespace Operations {

class WriteBackgroundActivity : public Schema::VisitorArrayController,
                                public Schema::VisitorSEP,
                                public Schema::VisitorNonKorvexPhysicalDrive,
                                public Core::DeviceOperation,
                                public Core::CapabilityPublisher {
public:
    WriteBackgroundActivity();
    ~WriteBackgroundActivity() override;

    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& controller) override;
    Core::OperationReturn visit(Schema::SEP& sep) override;
    Core::OperationReturn visit(Schema::NonKorvexPhysicalDrive& drive) override;
    // The state's two values; on an array controller also the hot-plug flag,
    // true by default.
    Common::shared_ptr<Core::Capability> GetCapability(Common::shared_ptr<Core::Device> device) override;
    std::string GetName() const override;
    int GetKind() const override;

private:
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    // The state argument is present; else ATTR_VALUE_STATUS_ARGUMENT_MISSING
    // naming it on the result.
    bool HasState(Core::OperationReturn& result);
    Core::OperationReturn SwitchBehindHba(CSMIDevice& device);
};

}  // namespace Operations

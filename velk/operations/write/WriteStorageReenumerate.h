#pragma once
// Reads again the part of the device tree below an array controller after a
// change: everything (the default), only the logical side (arrays, logical
// drives and what hangs below them, those no longer found removed), or the
// controller itself and its storage enclosures. The result is FAILURE when
// any operation run again failed. Refused on a controller whose status is
// not OK.

#include <string>

#include "velk/core/Capability.h"
#include "velk/core/Device.h"
#include "velk/core/DeviceOperation.h"
#include "velk/core/OperationReturn.h"
#include "velk/core/SharedPtr.h"

namespace Operations {

class WriteStorageReenumerate : public Core::DeviceOperation, public Core::CapabilityPublisher {
public:
    WriteStorageReenumerate();
    ~WriteStorageReenumerate() override;

    // ATTR_NAME_REENUMERATE_TYPE picks the part; an absent or unknown text
    // reads everything.
    Core::OperationReturn visit(Core::Device& controller) override;
    // The default type, and on an array controller the logical and physical ones.
    Common::shared_ptr<Core::Capability> GetCapability(Common::shared_ptr<Core::Device> device) override;
    std::string GetName() const override;
    int GetKind() const override;

    // Runs the named discovery on the controller when it offers it, then
    // re-enumerates every present device of the child type below it. False
    // when the discovery failed (nothing else is done) or any re-enumeration
    // result was not SUCCESS.
    static bool RediscoverChildren(const Common::shared_ptr<Core::Device>& controller, const std::string& childType,
                                   const std::string& discoverOperation);

private:
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations

#include "velk/operations/discover/AdapterDomainWalk.h"

#include "velk/core/ReenumerateContext.h"
#include "velk/system/ConcreteSCSIDevice.h"
#include "velk/system/DiscoveryEntryPoints.h"

namespace Operations {

namespace {

using DevicesByKind = Core::SysMod::PhysicalDeviceAddressMap::DevicesByKind;

class KeptWalk : public Core::ReenumerateContext::PassResult {
public:
    DevicesByKind devicesByKind;
};

}  // namespace

DevicesByKind AdapterDomainWalk(const Core::DeviceOperation& operation, const ConcreteSCSIDevice& adapter)
{
    const std::string address = adapter.GetDeviceAddress();
    DevicesByKind walked;
    const Common::shared_ptr<Core::ReenumerateContext> context = operation.GetReenumerateContext();
    if (!context || context.get() == Core::GetDefaultReenumerateContext().get()) {
        Core::SysMod::DiscoverPhysicalDevices(address, walked);
        return walked;
    }
    const std::string name = "adapter domain walk " + address;
    if (auto* kept = dynamic_cast<KeptWalk*>(context->GetPassResult(name).get())) {
        return kept->devicesByKind;
    }
    auto* made = new KeptWalk();
    const Common::shared_ptr<Core::ReenumerateContext::PassResult> result(made);
    Core::SysMod::DiscoverPhysicalDevices(address, made->devicesByKind);
    context->SetPassResult(name, result);
    return made->devicesByKind;
}

}  // namespace Operations

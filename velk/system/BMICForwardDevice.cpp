/*
 * Sends each BMIC operation from a device to its parent's BMIC side. The forward helper does the
 * casts and falls back to a default value when there is no parent or the parent is not a
 * BMICDevice. A parent that is itself a forwarder passes the call on again, so calls climb until a
 * device with its own implementation answers.
 */
#include "velk/system/BMICForwardDevice.h"

#include "velk/core/Device.h"

namespace {

// Calls the operation on the parent's BMIC side; `otherwise` without one.
// The handle keeps the parent alive for the call.
template <typename Result, typename Call>
Result forward(BMICForwardDevice& self, Result otherwise, Call call)
{
    // The device must also be a Core::Device for its parent to be found; otherwise the cast yields
    // nullptr and the default is returned.
    auto* device = dynamic_cast<Core::Device*>(&self);
    if (device == nullptr || !device->HasParent()) {
        return otherwise;
    }
    // This shared pointer is held until the call below returns.
    const Common::shared_ptr<Core::Device> parent = device->GetParent();
    auto* bmic = dynamic_cast<BMICDevice*>(parent.get());
    return bmic != nullptr ? call(*bmic) : otherwise;
}

}  // namespace

uint16_t BMICForwardDevice::GetMaxLogicalDrives()
{
    return forward(*this, uint16_t{0}, [](BMICDevice& parent) { return parent.GetMaxLogicalDrives(); });
}

uint16_t BMICForwardDevice::GetMaxPhysicalDrives()
{
    return forward(*this, uint16_t{0}, [](BMICDevice& parent) { return parent.GetMaxPhysicalDrives(); });
}

bool BMICForwardDevice::Execute(BmicCommand& command)
{
    return forward(*this, false, [&command](BMICDevice& parent) { return parent.Execute(command); });
}

uint32_t BMICForwardDevice::GetTransferSize(uint8_t opcode)
{
    return forward(*this, uint32_t{0}, [opcode](BMICDevice& parent) { return parent.GetTransferSize(opcode); });
}

void BMICForwardDevice::SetTransferSize(uint8_t opcode, uint32_t size)
{
    // forward needs a result type, so the void call returns a 0 that is thrown away.
    forward(*this, 0, [opcode, size](BMICDevice& parent) {
        parent.SetTransferSize(opcode, size);
        return 0;
    });
}

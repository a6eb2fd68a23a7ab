#include "velk/operations/write/NvramAccess.h"

#include "velk/commands/ControllerCommandTraits.h"
#include "velk/core/AttributePublisher.h"
#include "velk/core/Filter.h"
#include "velk/core/Pair.h"
#include "velk/operations/write/CapabilityNodes.h"
#include "velk/operations/write/FilterControllerStatus.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/system/BMICDevice.h"

namespace Operations {

namespace {

constexpr int kBusCount = 2;
constexpr int kFirstBusI2cId = 4;
constexpr size_t kNvramPresent = 266;

bool ReportsNvram(BMICDevice& device, uint32_t bus)
{
    SenseControllerCommand<SenseBusParametersTrait> probe(bus);
    if (!probe.Send(device)) {
        return false;
    }
    const auto& reply = probe.GetBuffer();
    return reply.byte_size() > kNvramPresent && reply.bytes()[kNvramPresent] != 0;
}

}  // namespace

NvramReadCommand::NvramReadCommand(uint8_t i2cId, uint32_t length)
    : SenseControllerCommand<NVRAMPassThroughTrait>(NvramSelector(i2cId, false), 0, length)
{
}

Common::shared_ptr<Core::Capability> I2cIdClass()
{
    return SingleTextClass(ATTR_NAME_BMIC_I2C_ID);
}

void AddI2cId(Core::Capability& idClass, int i2cId)
{
    idClass.AddCapability(
        Common::shared_ptr<Core::Capability>(new CapabilityInstance(Core::AttributeValue(i2cId), false, false)));
}

bool ProbeNvramBuses(Core::Device& controller, Core::Capability& idClass)
{
    auto* device = dynamic_cast<BMICDevice*>(&controller);
    if (device == nullptr) {
        return false;
    }
    bool found = false;
    for (int bus = 0; bus < kBusCount; ++bus) {
        if (ReportsNvram(*device, static_cast<uint32_t>(bus))) {
            AddI2cId(idClass, bus + kFirstBusI2cId);
            found = true;
        }
    }
    return found;
}

void PublishNvramNotFound(Core::Capability& root)
{
    Core::AttributePublisher::Publish(
        root,
        Common::pair<std::string, Core::AttributeValue>(
            ATTR_NAME_UNAVAILABLE_REASON, Core::AttributeValue(std::string(ATTR_VALUE_UNAVAILABLE_REASON_NVRAM_NOT_FOUND))),
        false);
}

Core::FilterReturn NvramControllerFilter(const Common::shared_ptr<Core::Device>& device)
{
    Core::FilterReturn result =
        Core::ApplyFilter(Common::shared_ptr<Core::Filter>(new FilterControllerStatus()), device);
    if (!result.available) {
        return result;
    }
    static const char* const kFamilies[] = {
        ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_BREVINO, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_GRATCHEL,
        ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_SULVANE};
    for (const char* family : kFamilies) {
        if (device->HasAttributeValue(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY, family)) {
            return result;
        }
    }
    result.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_OPERATION_NOT_SUPPORTED);
    return result;
}

void RefuseForCapability(const Core::Capability& capability, Core::FilterReturn& result)
{
    if (capability.HasAttribute(ATTR_NAME_UNAVAILABLE_REASON)) {
        result.SetUnavailableReason(capability.GetAttributeText(ATTR_NAME_UNAVAILABLE_REASON));
    }
}

}  // namespace Operations

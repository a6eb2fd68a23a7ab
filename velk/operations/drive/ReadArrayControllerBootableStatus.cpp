/*
 * Decides whether an array controller is the one listed in the platform's boot controller table
 * and publishes the answer as a flag on the controller. The filter runs first and admits only
 * array controllers on a platform where IPLTable reports support and that carry a slot, a
 * subsystem id and a cabinet, with a slot other than the unknown value. visit relies on that
 * check: it converts the slot text to a byte and the subsystem id to a 32-bit number, then asks
 * IPLTable::IsBootController.
 */
#include "velk/operations/drive/ReadArrayControllerBootableStatus.h"

#include <cstdint>

#include "velk/core/Conversions.h"
#include "velk/core/Filter.h"
#include "velk/operations/OperationConstants.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/schema/ArrayController.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/system/IPLTable.h"

namespace Operations {

namespace {

constexpr int kRunMask = 7;

}  // namespace

ReadArrayControllerBootableStatus::ReadArrayControllerBootableStatus() : Core::DeviceOperation(kRunMask) {}

ReadArrayControllerBootableStatus::~ReadArrayControllerBootableStatus() = default;

std::string ReadArrayControllerBootableStatus::GetName() const
{
    return OPERATION_READ_ARRAY_CONTROLLER_BOOTABLE_STATUS;
}

int ReadArrayControllerBootableStatus::GetKind() const
{
    return KIND_READ;
}

Common::shared_ptr<Core::Filter> ReadArrayControllerBootableStatus::pFilterImpl() const
{
    // Array controllers whose slot, subsystem id and cabinet are known, on a
    // platform that keeps a boot controller table.
    class ReadArrayControllerBootableStatus : public Core::Filter {
    public:
        Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override
        {
            Core::FilterReturn result;
            // A null device or one of another type is ruled out before platform support is
            // checked, so EV_NOT_SUPPORTED is only ever reported for array controllers.
            if (!device || device->GetAttributeText(ATTR_NAME_TYPE) != ATTR_VALUE_TYPE_ARRAY_CONTROLLER) {
                result.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
            } else if (!Core::SysMod::IPLTable::IsSupported()) {
                result.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_EV_NOT_SUPPORTED);
            } else if (!device->HasAttribute(ATTR_NAME_SLOT) || !device->HasAttribute(ATTR_NAME_SUBSYSTEM_ID) ||
                       device->GetAttributeText(ATTR_NAME_SLOT) == ATTR_VALUE_SLOT_UNKNOWN ||
                       !device->HasAttribute(ATTR_NAME_CABINET)) {
                result.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
            }
            // With no reason set, the result lets the operation run.
            return result;
        }
    };
    return Common::shared_ptr<Core::Filter>(new ReadArrayControllerBootableStatus());
}

Core::OperationReturn ReadArrayControllerBootableStatus::visit(Schema::ArrayController& controller)
{
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    std::string slot = controller.GetAttributeText(ATTR_NAME_SLOT);
    // Read as signed and then cast to uint32_t for the lookup, which keeps all 32 bits of the
    // value.
    const int32_t subsystemId = Common::StringToInt32(controller.GetAttributeText(ATTR_NAME_SUBSYSTEM_ID));
    // This family reports its slot with one further character.
    if (controller.GetAttributeText(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY) ==
            ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PELVANE &&
        slot.size() > 1) {
        // For example, a slot text of "12x" becomes "12". The size check keeps a one-character
        // slot from being emptied before conversion.
        slot.pop_back();
    }
    // The slot must fit in a uint8_t.
    const bool boot = Core::SysMod::IPLTable::IsBootController(Common::StringToUInt8(slot),
                                                               static_cast<uint32_t>(subsystemId));
    // Both outcomes are published, so after each visit the flag is present as true or false.
    PublishFlag(controller, ATTR_NAME_IS_BOOT_CONTROLLER, boot);
    return result;
}

}  // namespace Operations

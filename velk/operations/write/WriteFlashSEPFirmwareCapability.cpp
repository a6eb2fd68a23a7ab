// What the enclosure-processor flash accepts on a device: below a controller
// or adapter the processors and products it can flash there, the batch size
// and the flash types; on a processor the image file and, for products that
// reset slowly, the reset and hot-plug choices. Sends no command.
#include <string>
#include <vector>

#include "velk/commands/EnclosureProductId.h"
#include "velk/core/Device.h"
#include "velk/core/DeviceFinder.h"
#include "velk/core/Map.h"
#include "velk/operations/FindParentController.h"
#include "velk/operations/OperationConstants.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/drive/PublishValue.h"
#include "velk/operations/write/CapabilityNodes.h"
#include "velk/operations/write/SepFlashTables.h"
#include "velk/operations/write/WriteFlashSEPFirmware.h"
#include "velk/operations/write/WriteFlashSEPFirmwareRun.h"
#include "velk/schema/OperationArguments.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

using CapabilityPtr = Common::shared_ptr<Core::Capability>;
using DevicePtr = Common::shared_ptr<Core::Device>;

bool IsType(Core::Device& device, const char* type) { return device.HasAttributeValue(ATTR_NAME_TYPE, type); }

// A flag of the two values, TRUE first, with the given one as default.
CapabilityPtr FlagClass(const std::string& name, bool defaultValue)
{
    CapabilityPtr flag = SingleTextClass(name);
    flag->AddCapability(ValueInstance(FlagValue(name, true), defaultValue, false));
    flag->AddCapability(ValueInstance(FlagValue(name, false), !defaultValue, false));
    return flag;
}

struct FoundSep {
    DevicePtr sep;
    std::string productId;  // normalised
    bool qualifies;         // flashable and at its minimum revision
};

std::vector<FoundSep> FindSeps(const DevicePtr& controller)
{
    Core::DeviceFinder finder(controller);
    finder.AddAttribute(Common::pair<std::string, Core::AttributeValue>(
        ATTR_NAME_TYPE, Core::AttributeValue(std::string(ATTR_VALUE_TYPE_SEP))));
    Core::DeviceFinder::DeviceList devices;
    finder.FindAll(devices, 2);
    std::vector<FoundSep> seps;
    for (const DevicePtr& sep : devices) {
        seps.push_back({sep, NormalizeEnclosureProductId(sep), IsSEPFlashable(sep) && IsSEPAtMinimumRevision(sep)});
    }
    return seps;
}

// The description on an array controller or host bus adapter.
CapabilityPtr ControllerCapability(const DevicePtr& controller, bool parentIsArrayController)
{
    CapabilityPtr root(new Core::Capability());
    CapabilityPtr products = SingleTextClass(ATTR_NAME_PRODUCT_ID);
    CapabilityPtr processors(new CapabilityClass(ATTR_NAME_UNIQUE_ID, ATTR_VALUE_INSTANCE_TYPE_DEVICE,
                                                 ATTR_VALUE_CARDINALITY_MULTIPLE, ATTR_VALUE_ACTION_ABSOLUTE,
                                                 ATTR_VALUE_INSTANCE_RANGE_CLOSED));
    const std::vector<FoundSep> seps = FindSeps(controller);
    Common::map<std::string, uint64_t> counts;
    for (const FoundSep& found : seps) {
        ++counts[found.productId];
    }
    uint16_t total = 0;
    bool anyProduct = false;
    bool anyProcessor = false;
    for (const auto& entry : counts) {
        const std::string& productId = entry.first;
        uint64_t qualifying = 0;
        for (const FoundSep& found : seps) {
            if (found.productId == productId && found.qualifies) {
                processors->AddCapability(ValueInstance(found.sep->GetAttributeText(ATTR_NAME_UNIQUE_ID), false, false));
                anyProcessor = true;
                ++qualifying;
            }
        }
        if (qualifying == entry.second) {
            CapabilityPtr product = ValueInstance(productId, false, false);
            products->AddCapability(product);
            WriteFlashSEPFirmware::AddResetCapabilities(product, productId, parentIsArrayController);
            anyProduct = true;
        }
        total = static_cast<uint16_t>(total + qualifying);
    }
    if (anyProduct) {
        products->AddCapability(ValueInstance(kUnknownProductId, false, false));
        root->AddCapability(products);
    }
    if (anyProcessor) {
        root->AddCapability(processors);
    }
    if (!anyProduct && !anyProcessor) {
        return root;
    }
    root->AddCapability(FirmwareFileClass());
    CapabilityPtr batch = OpenClass(ATTR_NAME_MAX_SEPS_PARALLEL_FLASHABLE, ATTR_VALUE_INSTANCE_TYPE_NUMERIC);
    PublishValue(*batch, ATTR_NAME_MINIMUM_VALUE, Core::AttributeValue(std::string("0")));
    PublishValue(*batch, ATTR_NAME_MAXIMUM_VALUE, Core::AttributeValue(std::to_string(total)));
    batch->AddCapability(
        CapabilityPtr(new CapabilityInstance(Core::AttributeValue(static_cast<unsigned short>(0)), true, false)));
    root->AddCapability(batch);
    CapabilityPtr flashType = SingleTextClass(ATTR_NAME_FLASH_TYPE);
    flashType->AddCapability(ValueInstance(ATTR_VALUE_FLASH_TYPE_SERIAL, true, true));
    flashType->AddCapability(ValueInstance(ATTR_VALUE_FLASH_TYPE_PARALLEL, false, false));
    root->AddCapability(flashType);
    return root;
}

}  // namespace

Common::shared_ptr<Core::Capability> WriteFlashSEPFirmware::GetCapability(Common::shared_ptr<Core::Device> device)
{
    const DevicePtr controller = FindParentController(device);
    const bool parentIsArrayController = controller && IsType(*controller, ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
    if (IsType(*device, ATTR_VALUE_TYPE_ARRAY_CONTROLLER) || IsType(*device, ATTR_VALUE_TYPE_HBA)) {
        return ControllerCapability(device, parentIsArrayController);
    }
    CapabilityPtr root(new Core::Capability());
    root->AddCapability(FirmwareFileClass());
    AddResetCapabilities(root, GetFlashProductId(device), parentIsArrayController);
    return root;
}

void WriteFlashSEPFirmware::AddResetCapabilities(Common::shared_ptr<Core::Capability> node,
                                                 const std::string& productId, bool parentIsArrayController)
{
    if (!IsSlowResetProduct(productId)) {
        return;
    }
    node->AddCapability(FlagClass(ATTR_NAME_RESET_SEP, false));
    if (parentIsArrayController) {
        node->AddCapability(FlagClass(ATTR_NAME_DISABLE_HOTPLUG_EVENTS, true));
    }
}

}  // namespace Operations

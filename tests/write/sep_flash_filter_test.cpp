// Where the enclosure-processor flash may run, on ctrl0 of the sample
// machine as the test's processors, controller model and firmware make it,
// and behind the sample's host bus adapters.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sep_machine.h"
#include "velk/core/Filter.h"
#include "velk/operations/identity/CapabilityMaskSwitches.h"
#include "velk/operations/identity/ControllerProductCodes.h"
#include "velk/operations/identity/SepFlashProducts.h"
#include "velk/operations/write/WriteFlashSEPFirmwareFilter.h"

namespace {

using namespace septest;

// ctrl0's PCI device and subsystem ids, which name its model and firmware
// family, and its firmware version.
struct Model {
    const char* device;
    const char* subsystem;
    const char* firmware;
};
constexpr Model kSample{"0C10", "0101", "2.60"};  // a TOSKARY family controller

class SepFlashFilter : public SepMachine {
protected:
    void TearDown() override
    {
        Operations::AnySepFlashSwitch = 1;
        SepMachine::TearDown();
    }

    void LoadModel(const Model& model, const std::vector<std::string>& processors)
    {
        LoadProcessors(processors, {{"firmware", std::string("\"") + model.firmware + "\""}},
                       [&](nlohmann::ordered_json& description) {
                           for (auto& adapter : description["storage"]["adapters"]) {
                               if (adapter["name"] == "ctrl0") {
                                   adapter["pci"]["device"] = model.device;
                                   adapter["pci"]["subsystem"] = model.subsystem;
                               }
                           }
                       });
    }

    // The first device of the type below the root, with that value of the
    // attribute when one is named.
    DevicePtr FirstOfType(const std::string& type, const std::string& name = "", const std::string& value = "")
    {
        Core::DeviceFinder finder(root_);
        finder.AddAttribute(Common::pair<std::string, Core::AttributeValue>(ATTR_NAME_TYPE, Core::AttributeValue(type)));
        Core::DeviceFinder::DeviceList devices;
        finder.FindAll(devices, 2);
        for (const DevicePtr& device : devices) {
            if (name.empty() || device->HasAttributeValue(name, value)) return device;
        }
        ADD_FAILURE() << "no " << type;
        return DevicePtr();
    }

    static std::string Reason(const DevicePtr& device)
    {
        const Core::FilterReturn result = Operations::WriteFlashSEPFirmwareFilter().Apply(device);
        EXPECT_EQ(result.available, !result.HasAttribute(ATTR_NAME_UNAVAILABLE_REASON));
        return result.available ? "available" : result.GetAttributeText(ATTR_NAME_UNAVAILABLE_REASON);
    }
};

struct FilterCase {
    const char* name;
    Model model;
    std::vector<std::string> processors;
    bool anySepFlash;
    std::function<DevicePtr()> device;
    std::string reason;
};

TEST_F(SepFlashFilter, TheFirstFailingCheckGivesTheReason)
{
    const std::string notFlashable = "SIMSEP 12G      ";
    const auto sep3 = [this] { return Sep(3); };
    const auto controller = [this] { return Controller(); };
    const std::vector<FilterCase> cases = {
        {"a processor at its minimum", kSample, {Processor(3, Operations::SepProduct01, "1.00")}, true, sep3,
         "available"},
        {"a processor below its minimum", kSample, {Processor(3, Operations::SepProduct01, "0.99")}, true, sep3,
         ATTR_VALUE_UNAVAILABLE_REASON_SEP_FIRMWARE_BELOW_MINIMUM_REVISION},
        {"an unknown processor, any-processor flash off", kSample, {Processor(3, notFlashable)}, false, sep3,
         ATTR_VALUE_UNAVAILABLE_REASON_SEP_NOT_FLASHABLE},
        {"the controller, one of its processors passes", kSample,
         {Processor(3, Operations::SepProduct01, "0.99"), Processor(4, Operations::SepProduct01, "1.00")}, true,
         controller, "available"},
        {"the controller, none passes", kSample,
         {Processor(3, Operations::SepProduct01, "0.99"), Processor(4, notFlashable)}, false, controller,
         ATTR_VALUE_UNAVAILABLE_REASON_SEP_FIRMWARE_BELOW_MINIMUM_REVISION},
        {"the controller without processors", kSample, {}, true, controller,
         ATTR_VALUE_UNAVAILABLE_REASON_SEP_FIRMWARE_BELOW_MINIMUM_REVISION},
        {"a physical drive", kSample, {Processor(3, Operations::SepProduct01, "1.00")}, true,
         [this] { return FirstOfType(ATTR_VALUE_TYPE_PHYSICAL_DRIVE); },
         ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE},
        {"the root, no controller above it", kSample, {}, true, [this] { return root_; },
         ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE},
        {"family TOSKARY at version 0", {"0C10", "0101", "0.00"}, {Processor(3, Operations::SepProduct01, "1.00")},
         true, sep3, "available"},
        {"family MARROWEN at 1.93", {"0C10", "103C", "1.93"}, {Processor(3, Operations::SepProduct01, "1.00")}, true,
         sep3, ATTR_VALUE_UNAVAILABLE_REASON_REQUIRE_CONTROLLER_FIRMWARE_UPGRADE},
        {"family MARROWEN at 1.94", {"0C10", "103C", "1.94"}, {Processor(3, Operations::SepProduct01, "1.00")}, true,
         sep3, "available"},
        {"the first model of the rule at 1.71", {"0C31", "0310", "1.71"},
         {Processor(3, Operations::SepProduct01, "1.00")}, true, controller,
         ATTR_VALUE_UNAVAILABLE_REASON_REQUIRE_CONTROLLER_FIRMWARE_UPGRADE},
        {"the first model of the rule at 1.72", {"0C31", "0310", "1.72"},
         {Processor(3, Operations::SepProduct01, "1.00")}, true, controller, "available"},
        {"the second model of the rule at 2.48", {"0C31", "0311", "2.48"},
         {Processor(3, Operations::SepProduct01, "1.00")}, true, controller,
         ATTR_VALUE_UNAVAILABLE_REASON_REQUIRE_CONTROLLER_FIRMWARE_UPGRADE},
        {"the processor's own check comes first", {"0C10", "103C", "1.93"},
         {Processor(3, Operations::SepProduct01, "0.99")}, true, sep3,
         ATTR_VALUE_UNAVAILABLE_REASON_SEP_FIRMWARE_BELOW_MINIMUM_REVISION},
        {"a processor behind the CSMI adapter", kSample, {}, true,
         [this] { return HbaProcessor(); }, "available"},
        {"the CSMI adapter", kSample, {}, true,
         [this] {
             return FirstOfType(ATTR_VALUE_TYPE_HBA, ATTR_NAME_ADAPTER_TYPE, ATTR_VALUE_ADAPTER_TYPE_CSMI_HBA);
         },
         "available"},
        {"an adapter that is not a CSMI adapter", kSample, {}, true,
         [this] {
             return FirstOfType(ATTR_VALUE_TYPE_HBA, ATTR_NAME_ADAPTER_TYPE, ATTR_VALUE_ADAPTER_TYPE_GENERIC_HBA);
         },
         ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        Operations::AnySepFlashSwitch = c.anySepFlash ? 1 : 0;
        LoadModel(c.model, c.processors);
        EXPECT_EQ(Reason(c.device()), c.reason);
    }
}

}  // namespace

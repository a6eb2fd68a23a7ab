// What the enclosure-processor flash describes as its arguments on ctrl0, on
// its simulated processors and on the processor behind the CSMI adapter.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "discovery/capability_text.h"
#include "sep_machine.h"
#include "velk/operations/identity/SepFlashProducts.h"
#include "velk/operations/write/WriteFlashSEPFirmware.h"

namespace {

using namespace septest;
using discoverytest::CapabilityText;
using Text = std::vector<std::string>;

const std::string kFile = "ATTR_NAME_FIRMWARE_FILE_NAME: +default";
const std::string kFlashTypes =
    "ATTR_NAME_FLASH_TYPE: ATTR_VALUE_FLASH_TYPE_SERIAL+default+current ATTR_VALUE_FLASH_TYPE_PARALLEL";
const std::string kReset = "ATTR_NAME_RESET_SEP: ATTR_VALUE_RESET_SEP_TRUE ATTR_VALUE_RESET_SEP_FALSE+default";
const std::string kHotPlug = "ATTR_NAME_DISABLE_HOTPLUG_EVENTS: ATTR_VALUE_DISABLE_HOTPLUG_EVENTS_TRUE+default "
                             "ATTR_VALUE_DISABLE_HOTPLUG_EVENTS_FALSE";

std::string Batch(unsigned maximum) { return "ATTR_NAME_MAX_SEPS_PARALLEL_FLASHABLE: 0+default /" + std::to_string(maximum); }

class SepFlashCapability : public SepMachine {
protected:
    static Text Described(const DevicePtr& device)
    {
        Operations::WriteFlashSEPFirmware operation;
        const Common::shared_ptr<Core::Capability> root = operation.GetCapability(device);
        Text text = CapabilityText(*root);
        // The batch class's range after its instances.
        for (auto c = root->BeginChildren(); c != root->EndChildren(); ++c) {
            if ((*c)->GetAttributeText(ATTR_NAME_ATTRIBUTE_NAME) == ATTR_NAME_MAX_SEPS_PARALLEL_FLASHABLE) {
                for (std::string& entry : text) {
                    if (entry.rfind(ATTR_NAME_MAX_SEPS_PARALLEL_FLASHABLE, 0) == 0) {
                        EXPECT_EQ((*c)->GetAttributeText(ATTR_NAME_MINIMUM_VALUE), "0");
                        entry += " /" + (*c)->GetAttributeText(ATTR_NAME_MAXIMUM_VALUE);
                    }
                }
            }
        }
        return text;
    }

    static std::string UniqueId(const DevicePtr& sep) { return sep->GetAttributeText(ATTR_NAME_UNIQUE_ID); }
};

TEST_F(SepFlashCapability, AControllerOffersItsQualifyingProcessorsAndTheProductsAllOfWhoseProcessorsQualify)
{
    LoadProcessors({Processor(3, Operations::SepProduct01, "1.00"), Processor(4, Operations::SepProduct01, "0.99"),
                    Processor(5, Operations::SepProduct01, "1.10")});
    DevicePtr controller = Controller();
    const DevicePtr sep3 = Sep(3);
    const DevicePtr sep5 = Sep(5);
    ASSERT_TRUE(controller && sep3 && sep5);
    EXPECT_EQ(Described(controller),
              (Text{"ATTR_NAME_UNIQUE_ID: " + UniqueId(sep3) + " " + UniqueId(sep5), kFile, Batch(2), kFlashTypes}));

    LoadProcessors({Processor(3, Operations::SepProduct15, "0.02"), Processor(4, Operations::SepProduct02, "0.02")});
    controller = Controller();
    const DevicePtr product15 = Sep(3);
    const DevicePtr product02 = Sep(4);
    ASSERT_TRUE(controller && product15 && product02);
    EXPECT_EQ(Described(controller),
              (Text{"ATTR_NAME_PRODUCT_ID: " + std::string(Operations::SepProduct02) + " " +
                        Operations::SepProduct15 + "{" + kReset + "; " + kHotPlug + "} UNKNOWN",
                    "ATTR_NAME_UNIQUE_ID: " + UniqueId(product02) + " " + UniqueId(product15), kFile, Batch(2),
                    kFlashTypes}));
}

TEST_F(SepFlashCapability, AControllerWithoutAQualifyingProcessorOffersNothing)
{
    LoadProcessors({Processor(3, Operations::SepProduct01, "0.99")});
    const DevicePtr controller = Controller();
    ASSERT_TRUE(controller);
    EXPECT_EQ(Described(controller), Text{});
}

TEST_F(SepFlashCapability, AProcessorOffersItsFileAndTheSlowResettingProductsTheResetChoices)
{
    LoadProcessors({Processor(3, Operations::SepProduct15, "0.02"), Processor(4, Operations::SepProduct02, "0.02")});
    const DevicePtr product15 = Sep(3);
    const DevicePtr product02 = Sep(4);
    const DevicePtr behindAdapter = HbaProcessor();
    ASSERT_TRUE(product15 && product02 && behindAdapter);
    EXPECT_EQ(Described(product15), (Text{kFile, kReset, kHotPlug}));
    EXPECT_EQ(Described(product02), Text{kFile});

    EXPECT_EQ(Described(behindAdapter), Text{kFile});
    behindAdapter->AddAttribute(Common::pair<std::string, Core::AttributeValue>(
        ATTR_NAME_PRODUCT_ID, Core::AttributeValue(std::string(Operations::SepProduct15))));
    EXPECT_EQ(Described(behindAdapter), (Text{kFile, kReset}));
}

}  // namespace

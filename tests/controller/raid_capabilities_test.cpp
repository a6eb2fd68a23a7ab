// The identify extension tests, and the tree of RAID levels and stripe sizes
// built from a controller's capability bytes (set from its simulated replies)
// and the attributes the information read publishes.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "identify_controller.h"
#include "velk/core/Capability.h"
#include "velk/operations/identity/ControllerProductCodes.h"
#include "velk/schema/ControllerAttributes.h"

namespace {

using identifytest::Personality;
using Attribute = Common::pair<std::string, Core::AttributeValue>;
using CapabilityPtr = Common::shared_ptr<Core::Capability>;

// An empty fixture: reads come from IdentifiedController's Read and WithPersonality.
class RaidCapabilities : public identifytest::IdentifiedController {};

TEST_F(RaidCapabilities, ExtensionTestsReadTheFeatureWordAndTheExtendedLength) {
    struct Case {
        // A length of nullopt leaves the identify reply with no extended data at all.
        std::optional<uint32_t> length;  // absent: no extended data
        uint32_t extendedBits;
        bool valid, above286, pages;
    };
    // Extended identify becomes valid at length 269, and 268 is not. The above-286 test first
    // holds at 287. Feature pages need bit 31 and a valid extension, so bit 31 with length 268 or
    // with no length still reports no pages.
    const Case cases[] = {
        {std::nullopt, 1u << 31, false, false, false},
        {268, 1u << 31, false, false, false},
        {269, 1u << 31, true, false, true},
        {286, 0, true, false, false},
        {287, 0, true, true, false},
    };
    for (const Case& c : cases) {
        sim::CissControllerSettings settings;
        settings.identifyDetails.extendedLength = c.length;
        settings.identifyDetails.extendedFeatureBits = c.extendedBits;
        // Read itself sends SENSE FEATURE PAGES only when pages are announced, so the 269 case
        // also exercises that read.
        const identifytest::ControllerRead read = Read(settings);
        const std::string what = c.length ? std::to_string(*c.length) : "none";
        EXPECT_EQ(Operations::IsExtendedIdentifyValid(read.identify), c.valid) << what;
        EXPECT_EQ(Operations::IsExtendedIdentifyLengthAbove286(read.identify), c.above286) << what;
        EXPECT_EQ(Operations::AreFeaturePagesSupported(read.identify), c.pages) << what;
    }
}

// "LEVEL:size,size*,..." per level, '*' marking the default, levels joined by " ".
std::string Outline(const CapabilityPtr& root) {
    std::string text;
    // The tree runs from the root to one RAID attribute node, then one node per level, then a
    // stripe-size node, then one node per size. A level with no sizes still prints as "LEVEL:",
    // for example "5:".
    for (auto raid = root->BeginChildren(); raid != root->EndChildren(); ++raid) {
        for (auto level = (*raid)->BeginChildren(); level != (*raid)->EndChildren(); ++level) {
            // A class names each of its instances by its own attribute.
            std::string name = (*level)->GetAttributeText(ATTR_NAME_RAID);
            // Drops as many characters as "ATTR_VALUE_RAID_" has, leaving suffixes such as "10" or
            // "1TRX" as they appear in the expected strings.
            text += (text.empty() ? "" : " ") + name.substr(std::string("ATTR_VALUE_RAID_").size()) + ":";
            for (auto sizes = (*level)->BeginChildren(); sizes != (*level)->EndChildren(); ++sizes) {
                std::string list;
                for (auto size = (*sizes)->BeginChildren(); size != (*sizes)->EndChildren(); ++size) {
                    // Sizes are joined in child order, so each expected string also checks the
                    // order of sizes and which single size carries the default mark.
                    list += (list.empty() ? "" : ",") + (*size)->GetAttributeText(ATTR_NAME_STRIPE_SIZE) +
                            ((*size)->HasAttribute(ATTR_NAME_DEFAULT_VALUE) ? "*" : "");
                }
                text += list;
            }
        }
    }
    return text;
}

// One tree case: the settings switches for parity and triple mirrors, and an optional controller
// name. It also holds the firmware family for Read, the attributes added before building, and the
// expected outline.
struct TreeCase {
    const char* what;
    bool noParity, tripleMirror;
    std::string name, family;
    std::vector<Attribute> attributes;
    std::string expected;
};

// The mirror-level row most cases expect, with 256 as the default.
constexpr const char* kMirror256 = "16,32,64,128,256*,512";

// Worked rows: another family gets parity sizes 16 to 128 with default 32. With maximums 4096 and
// 1024, the Toskary family's mirror lists reach 2048 and its parity list 1024, default 512. A
// mirror maximum of 256 stops the mirror lists there with no default mark. With the switch on, a
// parity minimum of 64 cuts RAID 5 to "64,128".
TEST_F(RaidCapabilities, LevelsAndStripeSizesFollowTheDefaultRowsSwitchesAndMinimums) {
    const std::string mirror = kMirror256;
    const std::string toskaryMirror = "16,32,64,128,256,512*,1024,2048";
    const TreeCase cases[] = {
        {"another family, nothing published", false, false, "", ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_SAS,
         {},
         "0:" + mirror + " 1:" + mirror + " 10:" + mirror + " 5:16,32*,64,128"},
        {"large and wide family with its own maximums", false, false, "", ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY,
         {{ATTR_NAME_RAID_01_STRIPE_SIZE, (unsigned short)4096}, {ATTR_NAME_RAID_45_STRIPE_SIZE, (unsigned short)1024}},
         "0:" + toskaryMirror + " 1:" + toskaryMirror + " 10:" + toskaryMirror + " 5:16,32,64,128,256,512*,1024"},
        {"a mirror maximum without a parity maximum leaves the parity levels empty", false, false, "",
         ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_QUINDOR,
         {{ATTR_NAME_RAID_01_STRIPE_SIZE, (unsigned short)256}, {ATTR_NAME_RAID_50_ENABLED, ATTR_VALUE_RAID_50_ENABLED_TRUE}},
         "0:16,32,64,128,256 1:16,32,64,128,256 10:16,32,64,128,256 5: 50:"},
        {"the name code's row wins over its family's", false, false, ATTR_VALUE_CONTROLLER_NAME_USTRILA,
         ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_QUINDOR, {},
         "0:" + mirror + " 1:" + mirror + " 10:" + mirror + " 5:16,32,64,128*,256,512"},
        {"the model that shares the row of three families", false, false, ATTR_VALUE_CONTROLLER_NAME_SAS_01, "", {},
         "0:" + mirror + " 1:" + mirror + " 10:" + mirror + " 5:16,32,64,128*,256,512"},
        {"minimums used with their switch; a minimum of 0 is the smallest size", false, false, "", "",
         {{ATTR_NAME_MIN_STRIP_SIZE_SUPPORTED, ATTR_VALUE_MIN_STRIP_SIZE_SUPPORTED_TRUE},
          {ATTR_NAME_MIN_PARITY_STRIP_SIZE, (unsigned short)64},
          {ATTR_NAME_MIN_RAID_0_1_STRIP_SIZE, (unsigned short)0}},
         "0:" + mirror + " 1:" + mirror + " 10:" + mirror + " 5:64,128"},
        {"minimums ignored without their switch", false, false, "", "",
         {{ATTR_NAME_MIN_PARITY_STRIP_SIZE, (unsigned short)64}, {ATTR_NAME_MIN_RAID_0_1_STRIP_SIZE, (unsigned short)128}},
         "0:" + mirror + " 1:" + mirror + " 10:" + mirror + " 5:16,32*,64,128"},
        {"triple mirrors and every parity level, a text maximum read as none", false, true, "",
         ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PELVANE,
         {{ATTR_NAME_RAID_01_STRIPE_SIZE, "1024"},
          {ATTR_NAME_IS_QVR_SUPPORTED, ATTR_VALUE_IS_QVR_SUPPORTED_TRUE},
          {ATTR_NAME_RAID_50_ENABLED, ATTR_VALUE_RAID_50_ENABLED_TRUE},
          {ATTR_NAME_RAID_60_ENABLED, ATTR_VALUE_RAID_60_ENABLED_TRUE}},
         "0:16,32,64,128,256,512* 1:16,32,64,128,256,512* 1TRX:16,32,64,128,256,512* 10:16,32,64,128,256,512* "
         "10TRX:16,32,64,128,256,512* 5:16,32,64,128*,256,512 6:16,32,64,128*,256,512 50:16,32*,64,128,256,512 "
         "60:16,32*,64,128,256,512"},
        {"no parity RAID: no parity level whatever the flags", true, false, "", "",
         {{ATTR_NAME_IS_QVR_SUPPORTED, ATTR_VALUE_IS_QVR_SUPPORTED_TRUE},
          {ATTR_NAME_RAID_60_ENABLED, ATTR_VALUE_RAID_60_ENABLED_TRUE}},
         "0:" + mirror + " 1:" + mirror + " 10:" + mirror},
    };
    for (const TreeCase& c : cases) {
        sim::CissControllerSettings settings;
        settings.noParityRaid = c.noParity;
        settings.tripleMirror = c.tripleMirror;
        // Each case reads a new controller. Support flags from the identify reply are set first,
        // then the name and the case's attributes are added, and only then is the tree built from
        // all of them.
        identifytest::ControllerRead read = Read(settings, c.family);
        Schema::ArrayController::SetRaidSupportFlags(*read.controller, read.identify, read.featurePages, false);
        if (!c.name.empty()) read.controller->AddAttribute(Attribute(ATTR_NAME_CONTROLLER_NAME, c.name));
        for (const Attribute& attribute : c.attributes) read.controller->AddAttribute(attribute);
        EXPECT_EQ(Outline(Operations::BuildRaidCapabilities(read.controller)), c.expected) << c.what;
    }
}

// Default settings under either personality must give the same outline. The rest of the test then
// inspects individual nodes of that tree.
TEST_F(RaidCapabilities, BothPersonalitiesGiveTheSameNodes) {
    for (Personality personality : {Personality::FeaturePages, Personality::IdentifyOnly}) {
        identifytest::ControllerRead read = Read(WithPersonality({}, personality));
        Schema::ArrayController::SetRaidSupportFlags(*read.controller, read.identify, read.featurePages,
                                                     read.pagesAvailable);
        const CapabilityPtr root = Operations::BuildRaidCapabilities(read.controller);
        EXPECT_EQ(root->GetName(), ATTR_NAME_CAPABILITY) << identifytest::Name(personality);
        EXPECT_EQ(Outline(root), "0:" + std::string(kMirror256) + " 1:" + kMirror256 + " 10:" + kMirror256 +
                                     " 5:16,32*,64,128")
            << identifytest::Name(personality);
        // The root's first child is the RAID attribute node. It has no action and single
        // cardinality.
        const CapabilityPtr raid = *root->BeginChildren();
        EXPECT_EQ(raid->GetAttributeText(ATTR_NAME_ATTRIBUTE_NAME), ATTR_NAME_RAID);
        EXPECT_EQ(raid->GetAttributeText(ATTR_NAME_ACTION), ATTR_VALUE_ACTION_NONE);
        EXPECT_EQ(raid->GetAttributeText(ATTR_NAME_CARDINALITY), ATTR_VALUE_CARDINALITY_SINGLE);
        // The RAID 0 level carries no default mark. Its first size, 16, has no current value.
        const CapabilityPtr raid0 = *raid->BeginChildren();
        EXPECT_FALSE(raid0->HasAttribute(ATTR_NAME_DEFAULT_VALUE));
        const CapabilityPtr sizes = *raid0->BeginChildren();
        EXPECT_EQ(sizes->GetAttributeText(ATTR_NAME_ATTRIBUTE_NAME), ATTR_NAME_STRIPE_SIZE);
        const CapabilityPtr smallest = *sizes->BeginChildren();
        EXPECT_EQ(smallest->GetAttributeText(ATTR_NAME_STRIPE_SIZE), "16");
        EXPECT_FALSE(smallest->HasAttribute(ATTR_NAME_CURRENT_VALUE));
    }
}

}  // namespace

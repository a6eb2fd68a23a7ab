// The identify-details publisher on simulated controllers of both
// personalities: the RAID block, family flags, PCIe link, path block and the
// firmware identity, from the identify reply's bytes.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "identify_controller.h"
#include "velk/operations/controller/IdentifyDetailsPublisher.h"
#include "velk/operations/identity/ControllerProductCodes.h"
#include "velk/schema/ControllerAttributes.h"

namespace {

using identifytest::Personality;
using Details = sim::CissControllerSettings::IdentifyDetails;

// Fixture that reads a simulated controller and runs the identify-details publisher over the
// replies. Each test then checks only the attributes left on the controller.
class IdentifyDetails : public identifytest::IdentifiedController {
protected:
    // The settings first pass through WithPersonality, so a FeaturePages run also announces and
    // reads the RAID page. The publisher is told whether pages were available. The returned
    // controller holds what was published.
    Common::shared_ptr<Schema::ArrayController> Publish(const sim::CissControllerSettings& settings,
                                                        Personality personality, const std::string& family) {
        identifytest::ControllerRead read = Read(WithPersonality(settings, personality), family);
        identifytest::ProbeOperation operation;
        Operations::PublishIdentifyDetails(operation, *read.controller, read.identify, read.featurePages,
                                           read.pagesAvailable);
        return read.controller;
    }
};

// One table row has five parts: a label for failure messages, the firmware family given to the
// controller, and an edit applied to default settings. It also holds attribute texts that must
// match exactly, and attribute names that must not be published at all.
struct Case {
    const char* what;
    std::string family;
    std::function<void(sim::CissControllerSettings&)> set;
    std::map<std::string, std::string> expected;
    std::vector<std::string> absent;
};

// Every case runs under both personalities with the same expectations, so the published attributes
// must not depend on whether feature pages were read.
TEST_F(IdentifyDetails, RepliesToAttributes) {
    const Case cases[] = {
        {"a controller that reports little",
         ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_BREVINO,
         [](sim::CissControllerSettings& s) { s.identifyDetails.extendedLength = 269; },
         {{ATTR_NAME_CONTROLLER_ZMR_MODE, ATTR_VALUE_CONTROLLER_ZMR_MODE_FALSE},
          {ATTR_NAME_RAID_01_STRIPE_SIZE, "0"},
          {ATTR_NAME_HAS_SWAPPED_CABLE_FLAGS, ATTR_VALUE_HAS_SWAPPED_CABLE_FLAGS_FALSE},
          {ATTR_NAME_CONTROLLER_MEMORY_SIZE, "0"},
          {ATTR_NAME_LOGICAL_DRIVE_COUNT, "0"},
          {ATTR_NAME_PHYSICAL_DRIVE_COUNT, "0"},
          {ATTR_NAME_HOTPLUG_SUPPORTED, ATTR_VALUE_HOTPLUG_SUPPORTED_TRUE},
          {ATTR_NAME_BOOT_VOLUME_SUPPORTED, ATTR_VALUE_BOOT_VOLUME_SUPPORTED_FALSE},
          {ATTR_NAME_RECOVERY_ROM_SUPPORTED, ATTR_VALUE_RECOVERY_ROM_SUPPORTED_TRUE},
          {ATTR_NAME_RECOVERY_ROM_ACTIVE_IMAGE, ATTR_VALUE_RECOVERY_ROM_ACTIVE_IMAGE_A},
          {ATTR_NAME_MAX_DRIVES_PER_ARRAY, "128"},
          {ATTR_NAME_MAX_LOGICAL_VOLUMES, "64"},
          {ATTR_NAME_DRIVES_PER_PORT, "256"},
          {ATTR_NAME_HARDWARE_REVISION, ATTR_VALUE_HARDWARE_REVISION_UNKNOWN},
          {ATTR_NAME_NVRAM_CHECKSUM_STATUS, ATTR_VALUE_NVRAM_CHECKSUM_STATUS_OK},
          {ATTR_NAME_IS_QELM_SUPPORTED, ATTR_VALUE_IS_QELM_SUPPORTED_FALSE},
          {ATTR_NAME_CPLD_REVISION, "0"},
          {ATTR_NAME_CPU_REVISION, "0"}},
         {ATTR_NAME_MAX_SAFE_FULL_STRIPE_SIZE, ATTR_NAME_FIRMWARE_BUILD, ATTR_NAME_DDFF_VERSION,
          ATTR_NAME_FIRMWARE_PART_NUMBER, ATTR_NAME_FIRMWARE_COMPILE_STAMP, ATTR_NAME_PCIE_GEN,
          ATTR_NAME_FIRMWARE_SUPPORTS_USTRILA_HOTPLUG, ATTR_NAME_INACTIVE_FIRMWARE_REVISION}},
        {"a controller that reports everything",
         ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY,
         [](sim::CissControllerSettings& s) {
             // This case fills every field. It is the only one that publishes all the attributes
             // listed in its expectations, and it has no names that must be absent.
             Details& d = s.identifyDetails;
             d.extendedLength = 326;
             // Of these bits, the HBA-mode case below ties bit 28 to boot-volume support. The
             // other expected flags in this case come from the remaining bits and fields together.
             d.featureBits = 1u << 5 | 1u << 6 | 1u << 8 | 1u << 9 | 1u << 17 | 1u << 28;
             d.recoveryRom = 0x21;  // zero-memory RAID condition, image B
             // The value is scaled by 2048, so 3 is published as "6144". NumbersAreTypedValues
             // shows 1 becoming 2048.
             d.maxSafeFullStripe = 3;
             d.raid01StripeSize = 256;
             d.raid45StripeSize = 128;
             d.raid6StripeSize = 64;
             d.raidConfigurationFlags = 0x01;
             // Memory uses the same 2048 scale: 2 is published as "4096", and 3 gives 6144 in
             // NumbersAreTypedValues.
             d.memorySize = 2;
             // Drive 3 appears in both maps but is counted once. The union {0, 3, 9, 127} gives a
             // physical drive count of "4".
             d.firstDriveMap = {0, 3, 127};
             d.secondDriveMap = {3, 9};
             // Generation 3 publishes the GEN3 value. The "reports little" case sets no link and
             // expects no PCIe generation at all.
             d.pcieGeneration = 3;
             d.pcieWidth = 8;
             d.maxDrivesPerArray = 20;
             d.drivesPerPort = 8;
             d.firmwareBuild = 77;
             // 'K' is published as the text "K". The Quindor case's lowercase 'a', and the unset
             // default, both give the unknown-revision value instead.
             d.hardwareRevision = 'K';
             d.inactiveFirmware = "1.98";
             d.partNumber = "PN-0042";
             d.firmwareTag = "REL-7";
             // The published compile stamp is this stamp, a space, then the firmware tag. The
             // extended-length case below shows the stamp alone when the tag is not read.
             d.compileStamp = "Jan 01 2026";
             d.extendedFeatureBits = 1u << 7 | 2u;
             d.cpldRevision = 5;
             d.cpuRevision = 3;
             // "0202" maps to the SAS-and-SATA value. "0201" and "0101" both give SAS-only.
             d.ddffVersion = "0202";
         },
         {{ATTR_NAME_CONTROLLER_ZMR_MODE, ATTR_VALUE_CONTROLLER_ZMR_MODE_TRUE},
          {ATTR_NAME_MAX_SAFE_FULL_STRIPE_SIZE, "6144"},
          {ATTR_NAME_RAID_01_STRIPE_SIZE, "256"},
          {ATTR_NAME_RAID_45_STRIPE_SIZE, "128"},
          {ATTR_NAME_RAID_6_STRIPE_SIZE, "64"},
          {ATTR_NAME_HAS_SWAPPED_CABLE_FLAGS, ATTR_VALUE_HAS_SWAPPED_CABLE_FLAGS_TRUE},
          {ATTR_NAME_CONTROLLER_MEMORY_SIZE, "4096"},
          {ATTR_NAME_PHYSICAL_DRIVE_COUNT, "4"},
          {ATTR_NAME_PCIE_GEN, ATTR_VALUE_PCIE_GEN_GEN3},
          {ATTR_NAME_PCIE_WIDTH, "8"},
          {ATTR_NAME_BOOT_VOLUME_SUPPORTED, ATTR_VALUE_BOOT_VOLUME_SUPPORTED_TRUE},
          {ATTR_NAME_REDUNDANT_PATHS_TO_SOME_DRIVES, ATTR_VALUE_REDUNDANT_PATHS_TO_SOME_DRIVES_TRUE},
          {ATTR_NAME_REDUNDANT_PATHS_TO_ALL_DRIVES, ATTR_VALUE_REDUNDANT_PATHS_TO_ALL_DRIVES_TRUE},
          {ATTR_NAME_MINIMUM_MEMORY_RAID, ATTR_VALUE_MINIMUM_MEMORY_RAID_TRUE},
          {ATTR_NAME_NCQ_SUPPORTED, ATTR_VALUE_NCQ_SUPPORTED_TRUE},
          {ATTR_NAME_ALTERNATE_ZMX_CACHE_ALGORITHM, ATTR_VALUE_ALTERNATE_ZMX_CACHE_ALGORITHM_FALSE},
          {ATTR_NAME_MULTI_PATH_SUPPORTED, ATTR_VALUE_MULTI_PATH_SUPPORTED_TRUE},
          {ATTR_NAME_RECOVERY_ROM_ACTIVE_IMAGE, ATTR_VALUE_RECOVERY_ROM_ACTIVE_IMAGE_B},
          {ATTR_NAME_MAX_DRIVES_PER_ARRAY, "20"},
          {ATTR_NAME_DRIVES_PER_PORT, "8"},
          {ATTR_NAME_FIRMWARE_BUILD, "77"},
          {ATTR_NAME_HARDWARE_REVISION, "K"},
          {ATTR_NAME_INACTIVE_FIRMWARE_REVISION, "1.98"},
          {ATTR_NAME_FIRMWARE_PART_NUMBER, "PN-0042"},
          {ATTR_NAME_FIRMWARE_TAG, "REL-7"},
          {ATTR_NAME_FIRMWARE_COMPILE_STAMP, "Jan 01 2026 REL-7"},
          {ATTR_NAME_NVRAM_CHECKSUM_STATUS, ATTR_VALUE_NVRAM_CHECKSUM_STATUS_USING_BACKUP},
          {ATTR_NAME_IS_QELM_SUPPORTED, ATTR_VALUE_IS_QELM_SUPPORTED_TRUE},
          {ATTR_NAME_CPLD_REVISION, "5"},
          {ATTR_NAME_CPU_REVISION, "3"},
          {ATTR_NAME_DDFF_VERSION, ATTR_VALUE_DDFF_VERSION_SAS_AND_SATA}},
         {}},
        {"the family flags of a Ustrila controller",
         ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_USTRILA,
         [](sim::CissControllerSettings& s) {
             Details& d = s.identifyDetails;
             d.familyFlags = 0x0409;  // hot-plug supported, base support; cache installed
             d.optionRomRevision = "0.93";
             d.optionRomBuild = 12;
             // A generation and a DDFF version are set here, yet this family's case expects
             // neither a PCIe generation nor a DDFF version to be published.
             d.pcieGeneration = 2;
             d.ddffVersion = "0103";
         },
         {{ATTR_NAME_FIRMWARE_SUPPORTS_USTRILA_HOTPLUG, ATTR_VALUE_FIRMWARE_SUPPORTS_USTRILA_HOTPLUG_TRUE},
          {ATTR_NAME_FIRMWARE_ENABLES_USTRILA_HOTPLUG, ATTR_VALUE_FIRMWARE_ENABLES_USTRILA_HOTPLUG_FALSE},
          {ATTR_NAME_QUINDOR_BASE_SUPPORT, ATTR_VALUE_QUINDOR_BASE_SUPPORT_TRUE},
          {ATTR_NAME_QUINDOR_OPTION_ROM_FW_REVISION, "0.93"},
          {ATTR_NAME_QUINDOR_OPTION_ROM_FW_BUILD, "12"},
          {ATTR_NAME_QUINDOR_SAS_SUPPORTED, ATTR_VALUE_QUINDOR_SAS_SUPPORTED_FALSE},
          {ATTR_NAME_QUINDOR_CACHE_INSTALLED, ATTR_VALUE_QUINDOR_CACHE_INSTALLED_TRUE},
          {ATTR_NAME_HOTPLUG_SUPPORTED, ATTR_VALUE_HOTPLUG_SUPPORTED_FALSE}},
         {ATTR_NAME_PCIE_GEN, ATTR_NAME_DDFF_VERSION}},
        {"a Quindor controller without flags; a Toskary-only link field",
         ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_QUINDOR,
         [](sim::CissControllerSettings& s) {
             // Without family flags, Quindor base support is false and the option-ROM revision and
             // build are absent. Hot-plug support stays true, unlike the flagged Ustrila case.
             s.identifyDetails.hardwareRevision = 'a';
             s.identifyDetails.ddffVersion = "0101";
         },
         {{ATTR_NAME_QUINDOR_BASE_SUPPORT, ATTR_VALUE_QUINDOR_BASE_SUPPORT_FALSE},
          {ATTR_NAME_HOTPLUG_SUPPORTED, ATTR_VALUE_HOTPLUG_SUPPORTED_TRUE},
          {ATTR_NAME_HARDWARE_REVISION, ATTR_VALUE_HARDWARE_REVISION_UNKNOWN},
          {ATTR_NAME_DDFF_VERSION, ATTR_VALUE_DDFF_VERSION_SAS_ONLY}},
         {ATTR_NAME_QUINDOR_OPTION_ROM_FW_REVISION, ATTR_NAME_QUINDOR_OPTION_ROM_FW_BUILD}},
        {"the second SAS-only script version",
         ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY,
         [](sim::CissControllerSettings& s) { s.identifyDetails.ddffVersion = "0201"; },
         {{ATTR_NAME_DDFF_VERSION, ATTR_VALUE_DDFF_VERSION_SAS_ONLY}},
         {}},
        {"texts past the extended length are not read; a stamp without its tag",
         ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY,
         [](sim::CissControllerSettings& s) {
             Details& d = s.identifyDetails;
             // Length 293 reaches only to the byte where the description test finds the part
             // number. So the part number, the tag and the PCIe link are not published, while the
             // shorter stamp still is.
             d.extendedLength = 293;
             d.partNumber = "PN-0042";
             d.firmwareTag = "REL-7";
             d.compileStamp = "STAMP";
             d.pcieGeneration = 4;
             d.pcieWidth = 8;
             // Recovery ROM 0x10 gives "not supported" and publishes no active image. The fuller
             // case's 0x21 gives image B, and the default gives supported with image A.
             d.recoveryRom = 0x10;
         },
         {{ATTR_NAME_FIRMWARE_COMPILE_STAMP, "STAMP"},
          {ATTR_NAME_RECOVERY_ROM_SUPPORTED, ATTR_VALUE_RECOVERY_ROM_SUPPORTED_FALSE}},
         {ATTR_NAME_FIRMWARE_PART_NUMBER, ATTR_NAME_FIRMWARE_TAG, ATTR_NAME_PCIE_GEN, ATTR_NAME_PCIE_WIDTH,
          ATTR_NAME_RECOVERY_ROM_ACTIVE_IMAGE}},
        {"an HBA-mode controller: no RAID or path block",
         ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY,
         [](sim::CissControllerSettings& s) {
             // In mode 1 the RAID and path attributes are absent: stripe sizes, logical drive
             // count, hot-plug, recovery ROM and maximum volumes. Boot-volume support from bit 28
             // and the CPLD revision still appear.
             s.controllerMode = 1;
             s.identifyDetails.featureBits = 1u << 28;
             s.identifyDetails.cpldRevision = 9;
         },
         {{ATTR_NAME_BOOT_VOLUME_SUPPORTED, ATTR_VALUE_BOOT_VOLUME_SUPPORTED_TRUE},
          {ATTR_NAME_CPLD_REVISION, "9"}},
         {ATTR_NAME_RAID_01_STRIPE_SIZE, ATTR_NAME_LOGICAL_DRIVE_COUNT, ATTR_NAME_HOTPLUG_SUPPORTED,
          ATTR_NAME_RECOVERY_ROM_SUPPORTED, ATTR_NAME_MAX_LOGICAL_VOLUMES}},
    };
    // Seven cases under two personalities make fourteen runs. Each run starts from fresh settings
    // with 128 physical drives, so a case's edit never carries into the next run.
    for (Personality personality : {Personality::FeaturePages, Personality::IdentifyOnly}) {
        for (const Case& c : cases) {
            sim::CissControllerSettings settings;
            settings.maxPhysicalDrives = 128;
            c.set(settings);
            const auto controller = Publish(settings, personality, c.family);
            for (const auto& [name, text] : c.expected) {
                // Failure messages name the case, the personality and the attribute, so a single
                // failing run among the fourteen can be found.
                EXPECT_EQ(controller->GetAttributeText(name), text)
                    << c.what << ", " << identifytest::Name(personality) << ": " << name;
            }
            for (const std::string& name : c.absent) {
                EXPECT_FALSE(controller->HasAttribute(name))
                    << c.what << ", " << identifytest::Name(personality) << ": " << name;
            }
        }
    }
}

// GetValue with these types checks that numbers are stored as typed values, not only as text.
// Stripe 512 is an unsigned short, memory 3 becomes 6144 as unsigned int, safe stripe 1 becomes
// 2048 as unsigned long long, and CPLD 7 is an unsigned char.
TEST_F(IdentifyDetails, NumbersAreTypedValues) {
    sim::CissControllerSettings settings;
    settings.identifyDetails.raid01StripeSize = 512;
    settings.identifyDetails.memorySize = 3;
    settings.identifyDetails.maxSafeFullStripe = 1;
    settings.identifyDetails.cpldRevision = 7;
    // In the IdentifyOnly personality no feature page is read, so the publisher gets
    // pagesAvailable false.
    const auto controller = Publish(settings, Personality::IdentifyOnly, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_SULVANE);
    EXPECT_EQ(controller->GetAttribute(ATTR_NAME_RAID_01_STRIPE_SIZE).GetValue<unsigned short>(), 512);
    EXPECT_EQ(controller->GetAttribute(ATTR_NAME_CONTROLLER_MEMORY_SIZE).GetValue<unsigned int>(), 6144u);
    EXPECT_EQ(controller->GetAttribute(ATTR_NAME_MAX_SAFE_FULL_STRIPE_SIZE).GetValue<unsigned long long>(), 2048u);
    EXPECT_EQ(controller->GetAttribute(ATTR_NAME_CPLD_REVISION).GetValue<unsigned char>(), 7);
}

// Beyond 128 physical drives the maps are read where the identify data places them.
TEST_F(IdentifyDetails, PhysicalDrivesOfLargeControllersCountOnce) {
    sim::CissControllerSettings settings;
    // With 256 drives the simulated identify reply lays out both maps for a large controller.
    // Read's own 128-drive controller is not used for publishing.
    settings.maxPhysicalDrives = 256;
    settings.identifyDetails.firstDriveMap = {1, 200};
    settings.identifyDetails.secondDriveMap = {200, 255};
    identifytest::ControllerRead read = Read(settings, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY);
    // A separate controller sized for 64 logical and 256 physical drives, at the cached controller
    // address, is what the publisher decodes the maps against.
    Schema::ArrayController large(systemtest::cached::device(systemtest::cached::kController), 64, 256, "LARGE");
    large.AddAttribute(Common::pair<std::string, Core::AttributeValue>(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY,
                                                                       ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY));
    identifytest::ProbeOperation operation;
    // Passing false for pages available keeps feature pages out of the result.
    Operations::PublishIdentifyDetails(operation, large, read.identify, read.featurePages, false);
    // Drive 200 is in both maps and is counted once, so {1, 200, 255} gives "3".
    EXPECT_EQ(large.GetAttributeText(ATTR_NAME_PHYSICAL_DRIVE_COUNT), "3");
}

}  // namespace

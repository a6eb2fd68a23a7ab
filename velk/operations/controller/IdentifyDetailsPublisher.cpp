/*
 * Turns one identify reply, plus feature pages for the encryption part, into controller
 * attributes. PublishIdentifyDetails first lets the controller set its RAID support flags, then
 * reads the firmware family and whether RAID features are reported. The RAID block and the path
 * block run only when RAID features are reported; encryption, PCIe link, boot volume and the
 * identity block always run. Helpers either add an attribute directly or, for text, go through the
 * publisher call marked as skipping empty text. Most fields are fixed byte offsets into the reply,
 * and the texts from byte 244 on are guarded by the length word at byte 240.
 */
#include "velk/operations/controller/IdentifyDetailsPublisher.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "velk/commands/DriveMapInstances.h"
#include "velk/core/Conversions.h"
#include "velk/operations/DriveMapCount.h"
#include "velk/operations/controller/ConfiguredLogicalDriveCount.h"
#include "velk/operations/controller/EncryptionStatusPublisher.h"
#include "velk/operations/controller/ExtendedIdentifyWords.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/controller/RaidCapabilities.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/operations/identity/ControllerProductCodes.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

using Attribute = Common::pair<std::string, Core::AttributeValue>;
using Identify = Schema::ArrayController::IdentifyReply;
using FirstPhysicalDriveMap = DriveMaps::IdentifyControllerMap18;
using SecondPhysicalDriveMap = DriveMaps::IdentifyControllerMap22;

constexpr std::size_t kFeatureWord = 184;
// A 32-bit length word; the identity block reads the texts at 244, 293 and 325 only when it
// exceeds their start offset.
constexpr std::size_t kExtendedLength = 240;

void Add(Schema::ArrayController& controller, const char* name, const Core::AttributeValue& value) {
    controller.AddAttribute(Attribute(name, value));
}

// Skips an empty text.
void PublishText(Schema::ArrayController& controller, const char* name, const std::string& text) {
    Core::AttributePublisher::Publish(controller, Attribute(name, Core::AttributeValue(text)), false);
}

// Drives in either physical-drive map, each counted once.
uint64_t PhysicalDriveCount(Schema::ArrayController& controller, const Identify& identify) {
    // The first map is changed in place: the second is OR'd into it byte by byte over the shorter
    // length, so a drive set in both maps is one bit and is counted once. If the second map is
    // longer, its extra bytes are ignored.
    FirstPhysicalDriveMap first(controller, identify);
    const SecondPhysicalDriveMap second(controller, identify);
    const std::size_t shared = std::min(first.GetSize(), second.GetSize());
    for (std::size_t i = 0; i < shared; ++i) first.GetBytes()[i] |= second.GetBytes()[i];
    return CountDrives(first);
}

bool IsOneOf(const std::string& family, std::initializer_list<const char*> families) {
    return std::any_of(families.begin(), families.end(), [&](const char* f) { return family == f; });
}

void PublishRaidBlock(Schema::ArrayController& controller, const Identify& identify, const std::string& family) {
    const uint32_t features = ReplyWord(identify, kFeatureWord);
    const uint8_t recoveryRom = ReplyByte(identify, 133);
    // ZMR mode needs all three: feature bit 5, bit 5 of byte 133, and byte 113 equal to 0.
    const bool zmr = Bit(features, 5) && Bit(recoveryRom, 5) && ReplyByte(identify, 113) == 0;
    PublishFlag(controller, ATTR_NAME_CONTROLLER_ZMR_MODE, zmr);
    const uint32_t safeStripe = ReplyWord(identify, 192);
    // A zero word publishes no maximum. Otherwise the value is scaled by 2048 in 64 bits, so 16
    // becomes 32768 and no 32-bit value can overflow.
    if (safeStripe > 0) {
        Add(controller, ATTR_NAME_MAX_SAFE_FULL_STRIPE_SIZE, static_cast<unsigned long long>(safeStripe) * 2048);
    }
    Add(controller, ATTR_NAME_RAID_01_STRIPE_SIZE, static_cast<unsigned short>(ReplyShort(identify, 228)));
    Add(controller, ATTR_NAME_RAID_45_STRIPE_SIZE, static_cast<unsigned short>(ReplyShort(identify, 230)));
    Add(controller, ATTR_NAME_RAID_6_STRIPE_SIZE, static_cast<unsigned short>(ReplyShort(identify, 232)));
    PublishFlag(controller, ATTR_NAME_HAS_SWAPPED_CABLE_FLAGS,
                ReplyByte(identify, 30) != 0 || ReplyByte(identify, 114) != 0);
    // Scaled by 2048 in unsigned int: 512 gives 1048576, and even 65535 gives 134215680, which
    // fits.
    Add(controller, ATTR_NAME_CONTROLLER_MEMORY_SIZE, static_cast<unsigned int>(ReplyShort(identify, 143)) * 2048u);
    Add(controller, ATTR_NAME_LOGICAL_DRIVE_COUNT, Common::UShortToString(ConfiguredLogicalDriveCount(identify)));
    Add(controller, ATTR_NAME_PHYSICAL_DRIVE_COUNT,
        Common::UInt64ToString(PhysicalDriveCount(controller, identify)));

    // Hot-plug stays true unless the family is USTRILA, whose enable bit decides it; QUINDOR and
    // PELVANE publish the family flags but keep it true.
    bool hotplug = true;
    if (IsOneOf(family, {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_USTRILA, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_QUINDOR,
                         ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PELVANE})) {
        const uint8_t flags = ReplyByte(identify, 120);
        const uint8_t more = ReplyByte(identify, 121);
        PublishFlag(controller, ATTR_NAME_FIRMWARE_SUPPORTS_USTRILA_HOTPLUG, Bit(flags, 0));
        PublishFlag(controller, ATTR_NAME_FIRMWARE_ENABLES_USTRILA_HOTPLUG, Bit(flags, 1));
        PublishFlag(controller, ATTR_NAME_QUINDOR_BASE_SUPPORT, Bit(flags, 3));
        // The option ROM revision and build are read only with base support (bit 3); otherwise
        // they are not published.
        if (Bit(flags, 3)) {
            PublishText(controller, ATTR_NAME_QUINDOR_OPTION_ROM_FW_REVISION, ReplyText(identify, 276, 4));
            Add(controller, ATTR_NAME_QUINDOR_OPTION_ROM_FW_BUILD, Common::UShortToString(ReplyShort(identify, 280)));
        }
        PublishFlag(controller, ATTR_NAME_QUINDOR_ACCEL_PCI_INSTALLED, Bit(flags, 4));
        PublishFlag(controller, ATTR_NAME_QUINDOR_ACCEL_PCI_FUNCTIONAL, Bit(flags, 5));
        PublishFlag(controller, ATTR_NAME_QUINDOR_I2C_FUNCTIONAL, Bit(flags, 6));
        PublishFlag(controller, ATTR_NAME_QUINDOR_SAS_SUPPORTED, Bit(flags, 7));
        PublishFlag(controller, ATTR_NAME_QUINDOR_SAS_ENABLED, Bit(more, 0));
        PublishFlag(controller, ATTR_NAME_QUINDOR_CACHE_SUPPORTED, Bit(more, 1));
        PublishFlag(controller, ATTR_NAME_QUINDOR_CACHE_INSTALLED, Bit(more, 2));
        if (family == ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_USTRILA) hotplug = Bit(flags, 1);
    }
    PublishFlag(controller, ATTR_NAME_HOTPLUG_SUPPORTED, hotplug);
}

void PublishPcieLink(Schema::ArrayController& controller, const Identify& identify, const std::string& family) {
    if (!IsOneOf(family, {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_GRATCHEL, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY,
                          ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_SULVANE})) {
        return;
    }
    static const char* const generations[] = {ATTR_VALUE_PCIE_GEN_GEN1, ATTR_VALUE_PCIE_GEN_GEN2,
                                              ATTR_VALUE_PCIE_GEN_GEN3};
    const uint8_t generation = ReplyByte(identify, 290);
    // Any generation other than 1, 2 or 3 publishes neither generation nor width; 3 picks GEN3 at
    // index 2.
    if (generation < 1 || generation > 3) return;
    Add(controller, ATTR_NAME_PCIE_GEN, generations[generation - 1]);
    const uint8_t width = ReplyByte(identify, 291);
    // A zero width is left out.
    if (width != 0) Add(controller, ATTR_NAME_PCIE_WIDTH, static_cast<unsigned char>(width));
}

void PublishPathBlock(Schema::ArrayController& controller, const Identify& identify) {
    const uint32_t features = ReplyWord(identify, kFeatureWord);
    PublishFlag(controller, ATTR_NAME_REDUNDANT_PATHS_TO_SOME_DRIVES, Bit(features, 6));
    PublishFlag(controller, ATTR_NAME_REDUNDANT_PATHS_TO_ALL_DRIVES, Bit(features, 8));
    PublishFlag(controller, ATTR_NAME_MINIMUM_MEMORY_RAID, Bit(features, 5));
    PublishFlag(controller, ATTR_NAME_NCQ_SUPPORTED, Bit(features, 9));
    PublishFlag(controller, ATTR_NAME_ALTERNATE_ZMX_CACHE_ALGORITHM, Bit(features, 10));
    PublishFlag(controller, ATTR_NAME_ALTERNATE_ZMX_SURFACE_DELAY_ALGORITHM, Bit(features, 11));
    PublishFlag(controller, ATTR_NAME_ALTERNATE_ZMX_PREFERRED_PATH_ALGORITHM, Bit(features, 12));
    PublishFlag(controller, ATTR_NAME_MULTI_PATH_SUPPORTED, Bit(features, 17));
    const uint8_t recoveryRom = ReplyByte(identify, 133);
    // Bit 4 set means there is no recovery ROM. When one is supported, bit 0 picks image B when
    // set and image A when clear.
    const bool recoveryRomSupported = !Bit(recoveryRom, 4);
    PublishFlag(controller, ATTR_NAME_RECOVERY_ROM_SUPPORTED, recoveryRomSupported);
    if (recoveryRomSupported) {
        Add(controller, ATTR_NAME_RECOVERY_ROM_ACTIVE_IMAGE,
            Bit(recoveryRom, 0) ? ATTR_VALUE_RECOVERY_ROM_ACTIVE_IMAGE_B : ATTR_VALUE_RECOVERY_ROM_ACTIVE_IMAGE_A);
    }
    // A zero limit in identify falls back to the controller's own maximum, here and for volumes
    // below.
    const uint16_t drivesPerArray = ReplyShort(identify, 158);
    Add(controller, ATTR_NAME_MAX_DRIVES_PER_ARRAY,
        static_cast<unsigned short>(drivesPerArray != 0 ? drivesPerArray : controller.GetMaxPhysicalDrives()));
    const uint16_t volumes = ReplyShort(identify, 152);
    Add(controller, ATTR_NAME_MAX_LOGICAL_VOLUMES,
        static_cast<unsigned short>(volumes != 0 ? volumes : controller.GetMaxLogicalDrives()));
    const uint8_t drivesPerPort = ReplyByte(identify, 53);
    // Zero stands for 256, which a byte cannot hold.
    Add(controller, ATTR_NAME_DRIVES_PER_PORT, Common::UShortToString(drivesPerPort != 0 ? drivesPerPort : 256));
}

std::string NvramChecksumStatus(uint32_t extendedFeatures) {
    static const char* const states[] = {ATTR_VALUE_NVRAM_CHECKSUM_STATUS_OK, ATTR_VALUE_NVRAM_CHECKSUM_STATUS_NO_BOARD_ID,
                                         ATTR_VALUE_NVRAM_CHECKSUM_STATUS_USING_BACKUP,
                                         ATTR_VALUE_NVRAM_CHECKSUM_STATUS_FAILED};
    // The low two bits index the four states; for example, 2 means using backup.
    return states[extendedFeatures & 3u];
}

// The deferred-update script versions the firmware accepts; empty when it
// names none this library writes.
std::string DdffVersion(const Identify& identify) {
    // Four reply bytes from 148 are taken as characters. "0101" or "0201" give SAS only; "0102" or
    // "0202" give SAS and SATA.
    std::string version(4, '\0');
    for (std::size_t i = 0; i < version.size(); ++i) version[i] = static_cast<char>(ReplyByte(identify, 148 + i));
    if (version == "0101" || version == "0201") return ATTR_VALUE_DDFF_VERSION_SAS_ONLY;
    if (version == "0102" || version == "0202") return ATTR_VALUE_DDFF_VERSION_SAS_AND_SATA;
    return std::string();
}

void PublishIdentityBlock(Schema::ArrayController& controller, const Identify& identify) {
    const uint16_t build = ReplyShort(identify, 190);
    // A zero build is not published.
    if (build != 0) Add(controller, ATTR_NAME_FIRMWARE_BUILD, Common::UShortToString(build));
    const uint8_t revision = ReplyByte(identify, 40);
    // Only a capital letter counts as a revision; any other byte, 0 included, reads as unknown.
    Add(controller, ATTR_NAME_HARDWARE_REVISION,
        revision >= 'A' && revision <= 'Z' ? std::string(1, static_cast<char>(revision))
                                           : std::string(ATTR_VALUE_HARDWARE_REVISION_UNKNOWN));
    PublishText(controller, ATTR_NAME_INACTIVE_FIRMWARE_REVISION, ReplyText(identify, 129, 4));
    const uint32_t extendedLength = ReplyWord(identify, kExtendedLength);
    if (extendedLength > 293) {
        PublishText(controller, ATTR_NAME_FIRMWARE_PART_NUMBER, Common::Trim(ReplyText(identify, 293, 32)));
    }
    std::string tag;
    if (extendedLength > 325) {
        tag = Common::Trim(ReplyText(identify, 325, 32));
        PublishText(controller, ATTR_NAME_FIRMWARE_TAG, tag);
    }
    if (extendedLength > 244) {
        std::string stamp = Common::Trim(ReplyText(identify, 244, 24));
        // The tag is appended only when both texts are non-empty. With a length of 325 or less the
        // tag was never read, and the stamp stands alone.
        if (!stamp.empty() && !tag.empty()) stamp += " " + tag;
        PublishText(controller, ATTR_NAME_FIRMWARE_COMPILE_STAMP, stamp);
    }
    const bool extended = IsExtendedIdentifyValid(identify);
    const uint32_t extendedFeatures = ExtendedFeatureWord268(identify);
    // The NVRAM status needs a valid extended identify. The QELM flag is always published, and is
    // false when the word reads as 0.
    if (extended) Add(controller, ATTR_NAME_NVRAM_CHECKSUM_STATUS, NvramChecksumStatus(extendedFeatures));
    PublishFlag(controller, ATTR_NAME_IS_QELM_SUPPORTED, Bit(extendedFeatures, 7));
    Add(controller, ATTR_NAME_CPLD_REVISION, static_cast<unsigned char>(ReplyByte(identify, 111)));
    Add(controller, ATTR_NAME_CPU_REVISION, static_cast<unsigned char>(ReplyByte(identify, 36)));
    const std::string ddff = DdffVersion(identify);
    // The DDFF version is published only when the four bytes match a known version.
    if (!ddff.empty()) Add(controller, ATTR_NAME_DDFF_VERSION, ddff);
}

}  // namespace

void PublishIdentifyDetails(Core::DeviceOperation& /*operation*/, Schema::ArrayController& controller,
                            Schema::ArrayController::IdentifyReply& identify,
                            const Schema::ArrayController::FeaturePagesReply& featurePages, bool featurePagesAvailable) {
    Schema::ArrayController::SetRaidSupportFlags(controller, identify, featurePages, featurePagesAvailable);
    const std::string family = controller.GetAttributeText(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY);
    const bool reported = controller.AreRaidFeaturesReported();
    if (reported) PublishRaidBlock(controller, identify, family);
    // The encryption publisher takes availability as a number, 1 or 0.
    PublishEncryptionInfo(controller, identify, featurePages, featurePagesAvailable ? 1 : 0);
    PublishPcieLink(controller, identify, family);
    // Boot-volume support is bit 28 of the feature word, published whether or not RAID features
    // are reported.
    PublishFlag(controller, ATTR_NAME_BOOT_VOLUME_SUPPORTED, Bit(ReplyWord(identify, kFeatureWord), 28));
    if (reported) PublishPathBlock(controller, identify);
    PublishIdentityBlock(controller, identify);
}

}  // namespace Operations

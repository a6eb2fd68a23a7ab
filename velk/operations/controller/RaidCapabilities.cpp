#include "velk/operations/controller/RaidCapabilities.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "velk/core/DeviceOperation.h"
#include "velk/operations/FindArrayControllerBelow.h"
#include "velk/operations/FindParentController.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/operations/identity/RaidStripeSizeRows.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

using Attribute = Common::pair<std::string, Core::AttributeValue>;
using CapabilityPtr = Common::shared_ptr<Core::Capability>;

constexpr std::size_t kFeatureWord = 184;
constexpr uint32_t kExtendedDataPresent = 1u << 20;
constexpr std::size_t kExtendedLength = 240;
constexpr std::size_t kExtendedFeatureWord = 268;
constexpr uint32_t kFeaturePagesSupported = 1u << 31;

// The smallest stripe size offered when the controller names none.
constexpr unsigned short kMinimumStripeSize = 16;

bool IsExtendedBeyond(const Schema::ArrayController::IdentifyReply& identify, uint32_t length) {
    return (ReplyWord(identify, kFeatureWord) & kExtendedDataPresent) != 0 &&
           ReplyWord(identify, kExtendedLength) > length;
}

bool RowMatches(const RaidStripeSizeRow& row, const std::string& name, const std::string& family) {
    if (row.nameCode != nullptr) return name == row.nameCode;
    if (row.families[0] == nullptr) return true;
    for (const char* rowFamily : row.families) {
        if (rowFamily != nullptr && family == rowFamily) return true;
    }
    return false;
}

const RaidStripeSizeRow& DefaultRow(const std::string& name, const std::string& family) {
    for (std::size_t i = 0; i + 1 < RaidStripeSizeRowCount; ++i) {
        if (RowMatches(RaidStripeSizeRows[i], name, family)) return RaidStripeSizeRows[i];
    }
    return RaidStripeSizeRows[RaidStripeSizeRowCount - 1];
}

unsigned short ShortAttribute(const Core::Device& controller, const char* name) {
    return controller.GetAttribute(name).GetValue<unsigned short>();
}

CapabilityPtr SettingClass(const char* attributeName) {
    return CapabilityPtr(new CapabilityClass(attributeName, ATTR_VALUE_INSTANCE_TYPE_STRING,
                                             ATTR_VALUE_CARDINALITY_SINGLE, ATTR_VALUE_ACTION_NONE,
                                             ATTR_VALUE_INSTANCE_RANGE_CLOSED));
}

// The sizes from the minimum, doubling while they do not pass the maximum.
// A minimum of 0 is taken as the smallest size, so the list stays finite.
void PublishStripeSizes(Core::Capability& level, unsigned short minimum, unsigned short maximum,
                        const char* defaultText) {
    CapabilityPtr sizes = SettingClass(ATTR_NAME_STRIPE_SIZE);
    Core::CapabilityPublisher::PublishCapability(level, sizes);
    for (uint64_t size = minimum == 0 ? kMinimumStripeSize : minimum; size <= maximum; size *= 2) {
        const bool isDefault = std::to_string(size) == defaultText;
        Core::CapabilityPublisher::PublishCapability(
            *sizes, CapabilityPtr(new CapabilityInstance(Core::AttributeValue(static_cast<unsigned long long>(size)),
                                                         isDefault, false)));
    }
}

void PublishLevel(Core::Capability& raid, const char* level, unsigned short minimum, unsigned short maximum,
                  const char* defaultText) {
    CapabilityPtr instance(new CapabilityInstance(Core::AttributeValue(level), false, false));
    Core::CapabilityPublisher::PublishCapability(raid, instance);
    PublishStripeSizes(*instance, minimum, maximum, defaultText);
}

}  // namespace

bool IsExtendedIdentifyValid(Schema::ArrayController::IdentifyReply identify) {
    return IsExtendedBeyond(identify, 268);
}

bool IsExtendedIdentifyLengthAbove286(Schema::ArrayController::IdentifyReply identify) {
    return IsExtendedBeyond(identify, 286);
}

bool AreFeaturePagesSupported(const Schema::ArrayController::IdentifyReply& identify) {
    return IsExtendedBeyond(identify, 268) && (ReplyWord(identify, kExtendedFeatureWord) & kFeaturePagesSupported) != 0;
}

CapabilityPtr BuildRaidCapabilities(Common::shared_ptr<Core::Device> device) {
    CapabilityPtr root(new Core::Capability());
    const Common::shared_ptr<Core::Device> parent = FindParentController(device);
    if (!parent) return root;
    const Common::shared_ptr<Core::Device> found = FindArrayControllerBelow(parent);
    const Schema::ArrayController* controller = dynamic_cast<const Schema::ArrayController*>(found.get());
    if (controller == nullptr) return root;

    const RaidStripeSizeRow& row = DefaultRow(controller->GetAttributeText(ATTR_NAME_CONTROLLER_NAME),
                                              controller->GetAttributeText(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY));

    const unsigned short largest01 = ShortAttribute(*controller, ATTR_NAME_RAID_01_STRIPE_SIZE);
    const unsigned short largest45 = ShortAttribute(*controller, ATTR_NAME_RAID_45_STRIPE_SIZE);
    const unsigned short largest6 = ShortAttribute(*controller, ATTR_NAME_RAID_6_STRIPE_SIZE);
    unsigned short max01 = 512;
    unsigned short max45 = row.wide ? 512 : 128;
    unsigned short max6 = max45;
    if (largest01 != 0) {
        max01 = std::min<unsigned short>(largest01, row.large ? 2048 : 512);
        max45 = std::min<unsigned short>(largest45, 2048);
        max6 = std::min<unsigned short>(largest6, 2048);
    }

    unsigned short min01 = kMinimumStripeSize;
    unsigned short minParity = kMinimumStripeSize;
    if (controller->IsAttributeTrue(ATTR_NAME_MIN_STRIP_SIZE_SUPPORTED)) {
        if (controller->HasAttribute(ATTR_NAME_MIN_RAID_0_1_STRIP_SIZE)) {
            min01 = ShortAttribute(*controller, ATTR_NAME_MIN_RAID_0_1_STRIP_SIZE);
        }
        if (controller->HasAttribute(ATTR_NAME_MIN_PARITY_STRIP_SIZE)) {
            minParity = ShortAttribute(*controller, ATTR_NAME_MIN_PARITY_STRIP_SIZE);
        }
    }

    CapabilityPtr raid = SettingClass(ATTR_NAME_RAID);
    Core::CapabilityPublisher::PublishCapability(*root, raid);
    const bool tripleMirror = controller->IsTripleMirrorSupported();
    const bool parity = controller->IsParityRaidAllowed();
    PublishLevel(*raid, ATTR_VALUE_RAID_0, min01, max01, row.raid0);
    PublishLevel(*raid, ATTR_VALUE_RAID_1, min01, max01, row.raid1);
    if (tripleMirror) PublishLevel(*raid, ATTR_VALUE_RAID_1TRX, min01, max01, row.raid1);
    PublishLevel(*raid, ATTR_VALUE_RAID_10, min01, max01, row.raid10);
    if (tripleMirror) PublishLevel(*raid, ATTR_VALUE_RAID_10TRX, min01, max01, row.raid10);
    if (parity && controller->IsRaid5Supported()) PublishLevel(*raid, ATTR_VALUE_RAID_5, minParity, max45, row.raid5);
    if (parity && controller->IsAttributeTrue(ATTR_NAME_IS_QVR_SUPPORTED)) {
        PublishLevel(*raid, ATTR_VALUE_RAID_6, minParity, max6, row.raid6);
    }
    if (parity && controller->IsAttributeTrue(ATTR_NAME_RAID_50_ENABLED)) {
        PublishLevel(*raid, ATTR_VALUE_RAID_50, minParity, max45, row.raid50);
    }
    if (parity && controller->IsAttributeTrue(ATTR_NAME_RAID_60_ENABLED)) {
        PublishLevel(*raid, ATTR_VALUE_RAID_60, minParity, max6, row.raid60);
    }
    return root;
}

}  // namespace Operations

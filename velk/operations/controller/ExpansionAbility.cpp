/*
 * Decides whether the controller can report its expansion abilities, sends one sense query when it
 * can, and copies the reply onto the controller. Bit 5 of word 0 and the word at offset 4 go
 * through setters, and the low four bits of byte 0 become attribute flags. Nothing is touched when
 * either step fails.
 */
#include "velk/operations/controller/ExpansionAbility.h"

#include "velk/commands/ControllerCommandTemplates.h"
#include "velk/commands/ControllerCommandTraits.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

constexpr std::size_t kIdentifyFeatureWord = 184;
constexpr uint32_t kExpansionReportedBit = 1u << 22;
constexpr uint32_t kPowerlessTransformationBit = 1u << 5;

bool CanReport(const Schema::ArrayController::IdentifyReply& identify,
               const Schema::ArrayController::FeaturePagesReply& featurePages, uint8_t pagesAvailable)
{
    if (pagesAvailable != 0) {
        const FeaturePageData page(featurePages, 4, 1);
        // With feature pages, a missing page 4/1 means no report; the identify bit is then not
        // consulted.
        return page.Found() && (page.Byte(0) & 0x01) != 0;
    }
    return (ReplyWord(identify, kIdentifyFeatureWord) & kExpansionReportedBit) != 0;
}

}  // namespace

void ReadExpansionAbility(Schema::ArrayController& controller, const Schema::ArrayController::IdentifyReply& identify,
                          const Schema::ArrayController::FeaturePagesReply& featurePages, uint8_t pagesAvailable)
{
    if (!CanReport(identify, featurePages, pagesAvailable)) {
        return;
    }
    SenseControllerCommand<SenseExpansionAbilityTrait> expansion;
    // A failed send returns before any setter or flag, so earlier values remain.
    if (!expansion.Send(controller)) {
        return;
    }
    const auto& reply = expansion.GetBuffer();
    controller.SetPowerlessTransformationSupported((ReplyWord(reply, 0) & kPowerlessTransformationBit) != 0);
    controller.SetTransformationCacheSize(ReplyWord(reply, 4));
    // Bits 0 to 3 each become one flag; the other bits of this byte are ignored.
    const uint8_t abilities = ReplyByte(reply, 0);
    PublishFlag(controller, ATTR_NAME_SENSE_SUPPORT_VOLUME_EXPANSION, (abilities & 0x01) != 0);
    PublishFlag(controller, ATTR_NAME_SENSE_SUPPORT_STRIPE_MIGRATION, (abilities & 0x02) != 0);
    PublishFlag(controller, ATTR_NAME_SENSE_SUPPORT_RAID_MIGRATION, (abilities & 0x04) != 0);
    PublishFlag(controller, ATTR_NAME_SENSE_SUPPORT_VOLUME_EXTENSION, (abilities & 0x08) != 0);
}

}  // namespace Operations

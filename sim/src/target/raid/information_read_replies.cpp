// What the controller information read takes from the identify data beyond
// the identity fields, and the reply of SENSE EXPANSION ABILITY.
//
// Identify: bit 10 of the 16-bit word at 102 (PMS running), bit 22 of the
// word at 184 (expansion abilities can be read), the blank-padded vendor id
// (200, 8 characters) and product id (208, 16 characters), the word at 268
// with bit 8 (ZMR mode) and bit 31 (feature pages offered), both valid with
// bit 20 of the word at 184, and the blank-padded family id (389, 32
// characters).
//
// Expansion ability: byte 0 bit 0 volume expansion, bit 1 stripe migration,
// bit 2 RAID migration, bit 3 volume extension, bit 5 powerless
// transformation; the 32-bit transformation cache size at 4.
#include "sim/ciss_controller.h"

#include "../../scsi/bytes.h"

namespace sim {
namespace {

constexpr size_t kPmsWord = 102;
constexpr size_t kCapabilityWord = 184;
constexpr size_t kVendorId = 200;
constexpr size_t kProductId = 208;
constexpr size_t kExtendedFeatureWord = 268;
constexpr size_t kFamilyId = 389;

constexpr uint32_t kExtendedValid = 1u << 20;
constexpr uint32_t kExpansionReported = 1u << 22;
constexpr uint32_t kZmrMode = 1u << 8;
constexpr uint32_t kFeaturePagesOffered = 1u << 31;

} // namespace

void CissController::putInformationIdentify(std::vector<uint8_t>& identify) const {
    const CissControllerSettings::InformationRead& info = settings_.information;
    if (info.pmsRunning) {
        identify[kPmsWord + 1] |= 0x04;
    }
    if (info.expansion) {
        scsi::setLittleEndianBits(identify, kCapabilityWord, kExpansionReported);
    }
    scsi::putAsciiIfGiven(identify, kVendorId, info.vendorId, 8);
    scsi::putAsciiIfGiven(identify, kProductId, info.productId, 16);
    scsi::putAsciiIfGiven(identify, kFamilyId, info.familyId, 32);
    const uint32_t extended = (info.zmrMode ? kZmrMode : 0) | (settings_.featurePages.empty() ? 0 : kFeaturePagesOffered);
    if (extended != 0 && kExtendedFeatureWord + 4 <= identify.size()) {
        scsi::setLittleEndianBits(identify, kCapabilityWord, kExtendedValid);
        scsi::setLittleEndianBits(identify, kExtendedFeatureWord, extended);
    }
}

void CissController::putExpansionAbility(std::vector<uint8_t>& reply) const {
    const auto& expansion = settings_.information.expansion;
    if (!expansion || reply.size() < 8) {
        return;
    }
    reply[0] = static_cast<uint8_t>((expansion->volumeExpansion ? 0x01 : 0) | (expansion->stripeMigration ? 0x02 : 0) |
                                    (expansion->raidMigration ? 0x04 : 0) | (expansion->volumeExtension ? 0x08 : 0) |
                                    (expansion->powerlessTransformation ? 0x20 : 0));
    scsi::putLittleEndian(reply, 4, expansion->transformationCacheSize, 4);
}

} // namespace sim

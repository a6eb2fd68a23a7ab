// The identify bits of the controller's feature flags and encryption state,
// and the replies of SENSE ENCRYPTION (0x1E), the I2C and MCTP reads (0x80),
// GET TOTAL BOARD POWER (0xED) and GET POWER MODE (0xEE), filled into the
// zero-filled reply of the read's usual size.
//
// SENSE ENCRYPTION answers the sub-code in its selector: 1 local key cache
// (word 0 flags, retry attempts at 8, retry interval at 14, word 16 options),
// 3 the recovery question (text from byte 0), 6 boot password (word 0),
// 7 IKEK status (bytes 0-2), 8 boot status (word 0 valid, byte 4 reasons),
// 9 password status (word 0 valid, words 4, 8, 12, 16), 10 key manager
// (bytes 0-1). 0x80 answers selector 0x10000 with the I2C address (byte 0)
// and clock (byte 1), 0x20000 with the MCTP endpoint id and PCI bus, device
// and function (bytes 0-3). GET POWER MODE answers selector 1: operational
// and configured mode (words 0 and 4), warning flags (word 8), survival mode
// (byte 12, bit 1). Any other selector is refused.
#include <algorithm>

#include "sim/ciss_controller.h"

#include "../../scsi/bytes.h"

namespace sim {
namespace {

constexpr uint32_t kExtendedValid = 1u << 20;

uint32_t selectorOf(const scsi::Command& command) {
    return static_cast<uint32_t>(command.cdb[2]) << 24 | static_cast<uint32_t>(command.cdb[3]) << 16 |
           static_cast<uint32_t>(command.cdb[4]) << 8 | command.cdb[5];
}

void orByte(std::vector<uint8_t>& reply, size_t offset, uint8_t bits) {
    if (offset < reply.size()) {
        reply[offset] |= bits;
    }
}

bool putEncryption(const CissControllerSettings::FlagReplies::Encryption& e, uint32_t subCode,
                   std::vector<uint8_t>& reply) {
    switch (subCode) {
    case 1:
        scsi::putLittleEndianIfRoom(reply, 0, e.keyCacheFlags, 4);
        scsi::putLittleEndianIfRoom(reply, 8, e.keyCacheRetryAttempts, 2);
        scsi::putLittleEndianIfRoom(reply, 14, e.keyCacheRetryInterval, 2);
        scsi::putLittleEndianIfRoom(reply, 16, e.keyCacheOptions, 4);
        return true;
    case 3:
        std::copy_n(e.recoveryQuestion.begin(), std::min(e.recoveryQuestion.size(), reply.size()), reply.begin());
        return true;
    case 6:
        scsi::putLittleEndianIfRoom(reply, 0, e.bootPassword, 2);
        return true;
    case 7:
        for (size_t i = 0; i < e.ikek.size(); ++i) {
            scsi::putLittleEndianIfRoom(reply, i, e.ikek[i], 1);
        }
        return true;
    case 8:
        scsi::putLittleEndianIfRoom(reply, 0, e.bootStatusValid, 4);
        scsi::putLittleEndianIfRoom(reply, 4, e.disabledReasons, 1);
        return true;
    case 9:
        scsi::putLittleEndianIfRoom(reply, 0, e.passwordStatusValid, 4);
        for (size_t i = 0; i < e.passwordCounters.size(); ++i) {
            scsi::putLittleEndianIfRoom(reply, 4 + 4 * i, e.passwordCounters[i], 4);
        }
        return true;
    case 10:
        scsi::putLittleEndianIfRoom(reply, 0, e.keyRetrieval, 1);
        scsi::putLittleEndianIfRoom(reply, 1, e.keyConnection, 1);
        return true;
    default:
        return false;
    }
}

} // namespace

void CissController::putFlagIdentify(std::vector<uint8_t>& identify) const {
    const CissControllerSettings::FlagReplies& f = settings_.flagReplies;
    orByte(identify, 41, f.diagnosticByte41);
    orByte(identify, 117, f.qvrByte117);
    orByte(identify, 118, f.vodAceByte118);
    orByte(identify, 119, f.domainByte119);
    orByte(identify, 122, f.lunByte122);
    orByte(identify, 123, f.nwayByte123);
    orByte(identify, 126, f.encryptionByte126);
    orByte(identify, 128, f.powerModeByte128);
    scsi::setLittleEndianBits(identify, 184, f.featureWord184);
    scsi::setLittleEndianBits(identify, 282, f.encryptionStatus282);
    scsi::setLittleEndianBits(identify, 268, f.extendedWord268);
    scsi::setLittleEndianBits(identify, 286, f.extendedWord286);
    if ((f.extendedWord268 | f.extendedWord286) != 0 && identify.size() >= 290) {
        scsi::setLittleEndianBits(identify, 184, kExtendedValid);
    }
}

bool CissController::putFlagReply(const scsi::Command& command, std::vector<uint8_t>& reply) const {
    const CissControllerSettings::FlagReplies& f = settings_.flagReplies;
    const uint32_t selector = selectorOf(command);
    switch (command.cdb[6]) {
    case 0x1E:
        return putEncryption(f.encryption, selector, reply);
    case 0x80:
        if (selector == 0x10000) {
            scsi::putLittleEndianIfRoom(reply, 0, f.i2cAddress, 1);
            scsi::putLittleEndianIfRoom(reply, 1, f.i2cClock, 1);
            return true;
        }
        if (selector == 0x20000) {
            for (size_t i = 0; i < f.mctp.size(); ++i) {
                scsi::putLittleEndianIfRoom(reply, i, f.mctp[i], 1);
            }
            return true;
        }
        return false;
    case 0xED:
        scsi::putLittleEndianIfRoom(reply, 0, f.boardPower, 4);
        return true;
    case 0xEE:
        if (selector != 1) {
            return false;
        }
        scsi::putLittleEndianIfRoom(reply, 0, f.operationalPowerMode, 4);
        scsi::putLittleEndianIfRoom(reply, 4, f.configuredPowerMode, 4);
        scsi::putLittleEndianIfRoom(reply, 8, f.powerWarnings, 4);
        scsi::putLittleEndianIfRoom(reply, 12, f.survivalEnabled ? 0x02 : 0, 1);
        return true;
    default:
        return true;
    }
}

} // namespace sim

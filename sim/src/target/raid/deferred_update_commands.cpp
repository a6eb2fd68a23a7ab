// The controller's deferred-update commands, answered by its engine. Each
// names one of the controller's physical drives (namedDeviceNumber); a
// number no drive has is refused.
// - WRITE DEFERRED UPDATE (write 0x36): one 32768-byte chunk of a script,
//   the chunk count in selector bits 23-16 (CDB byte 3) and the chunk's
//   number, from 1, in bits 15-8 (CDB byte 4).
// - SET DEFERRED UPDATE STATUS (write 0x37): the drive's status word, 32
//   bits little-endian.
// - SENSE DEFERRED UPDATE STATUS (read 0x27): the 156-byte status block.
// - READ DEFERRED UPDATE (read 0x26): the kept script from its start; the
//   index high byte is 1 and the transfer length counts 32768-byte blocks.
#include "sim/ciss_controller.h"

#include "../../scsi/bytes.h"
#include "../../scsi/sense_codes.h"

namespace sim {
namespace {

constexpr uint8_t kManagementRead = 0x26;
constexpr uint8_t kWriteDeferredUpdate = 0x36;
constexpr uint8_t kSetDeferredUpdateStatus = 0x37;
constexpr uint8_t kSenseDeferredUpdateStatus = 0x27;
constexpr uint8_t kReadDeferredUpdate = 0x26;
constexpr uint8_t kReadIndexHigh = 1;
constexpr size_t kStatusWordSize = 4;

bool isDeferredUpdateCommand(const std::vector<uint8_t>& cdb) {
    const uint8_t opcode = cdb[6];
    return cdb[0] == kManagementRead ? opcode == kSenseDeferredUpdateStatus || opcode == kReadDeferredUpdate
                                     : opcode == kWriteDeferredUpdate || opcode == kSetDeferredUpdateStatus;
}

// The sense of a refused chunk: its length, its place in the sequence, or
// the script it completed.
scsi::Sense refusalSense(DeferredUpdateRefusal refusal) {
    switch (refusal) {
    case DeferredUpdateRefusal::ChunkSize:
        return scsi::sense::kParameterListLengthError;
    case DeferredUpdateRefusal::ChunkNumber:
        return scsi::sense::invalidFieldInCdb(3);
    case DeferredUpdateRefusal::ChunkOrder:
        return scsi::sense::invalidFieldInCdb(4);
    default:
        return scsi::sense::kInvalidFieldInParameterList;
    }
}

} // namespace

bool CissController::deferredUpdateCommand(const scsi::Command& command, scsi::Result& result) const {
    const std::vector<uint8_t>& cdb = command.cdb;
    if (!isDeferredUpdateCommand(cdb)) {
        return false;
    }
    const std::optional<uint16_t> number = namedDeviceNumber(cdb);
    if (!number || !physicalDevice(*number)) {
        result = scsi::checkCondition(scsi::sense::invalidFieldInCdb(2));
        return true;
    }
    const DeferredUpdateKey key{name(), *number};
    const size_t length = scsi::getBigEndian(cdb, 7, 2);
    const bool read = cdb[0] == kManagementRead;
    switch (cdb[6]) {
    case kWriteDeferredUpdate:
        if (const std::optional<DeferredUpdateRefusal> refusal =
                deferredUpdates_.writeChunk(key, cdb[3], cdb[4], command.dataOut)) {
            result = scsi::checkCondition(refusalSense(*refusal));
        }
        return true;
    case kSetDeferredUpdateStatus:
        if (command.dataOut.size() < kStatusWordSize) {
            result = scsi::checkCondition(scsi::sense::kParameterListLengthError);
            return true;
        }
        // A play it starts is recorded in the request log under the controller.
        deferredUpdates_.setStatus(key, static_cast<uint32_t>(scsi::getLittleEndian(command.dataOut, 0, 4)));
        return true;
    default:
        break;
    }
    if (read && cdb[6] == kSenseDeferredUpdateStatus) {
        result.dataIn = deferredUpdates_.senseStatus(key);
        result.dataIn.resize(std::min(result.dataIn.size(), length));
        return true;
    }
    if (cdb[9] != kReadIndexHigh) {
        result = scsi::checkCondition(scsi::sense::invalidFieldInCdb(9));
        return true;
    }
    result.dataIn = deferredUpdates_.read(key, length * DeferredUpdateEngine::kChunkSize);
    return true;
}

} // namespace sim

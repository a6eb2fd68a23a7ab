// The controller's commands to one logical drive, and the drive maps of
// their replies. A logical drive is named by the command block's unit byte
// (low byte) and index-high byte. A bitmap holds bit n (bit n mod 8 of byte
// n / 8) for physical drive n. Every map has a 4-byte legacy field (drives 0
// to 31) and a 16-byte field (drives 0 to 127) in the record; a controller
// with more than 128 physical drives also appends a full map of one bit per
// supported drive after the record and stores its position in the record's
// 16-bit offset field. The record's size field holds the size of the whole
// reply.
#include <algorithm>

#include "../../scsi/bytes.h"
#include "../../scsi/sense_codes.h"
#include "sim/ciss_controller.h"

namespace sim {
namespace {

constexpr uint8_t kIdentifyLogicalDrive = 0x10;
constexpr uint8_t kSenseLogicalDriveStatus = 0x12;
constexpr uint8_t kSenseConfiguration = 0x50;
constexpr uint8_t kSetConfiguration = 0x51;
constexpr uint8_t kSenseOriginalConfiguration = 0x55;
constexpr uint8_t kMirrorPairInfo = 0x5D;

constexpr uint16_t kLegacyPhysicalDrives = 128;

// A drive-map field of a record: legacy 4 bytes at `legacy`, 16 bytes at
// `direct`, the 16-bit position of the full map at `offsetField`.
struct MapField {
    size_t legacy;
    size_t direct;
    size_t offsetField;
};

// A reply record that may grow by maps and arrays appended after it.
class Reply {
public:
    Reply(size_t recordSize, const CissControllerSettings& settings)
        : out_(recordSize, 0), settings_(settings) {}

    bool extended() const { return settings_.maxPhysicalDrives > kLegacyPhysicalDrives; }

    void putMap(const MapField& field, const std::vector<uint16_t>& drives) {
        for (uint16_t drive : drives) {
            if (drive < 32) setBit(field.legacy, drive);
            if (drive < kLegacyPhysicalDrives) setBit(field.direct, drive);
        }
        if (extended()) {
            const size_t at = append((settings_.maxPhysicalDrives + 7u) / 8);
            for (uint16_t drive : drives) {
                if (drive < settings_.maxPhysicalDrives) setBit(at, drive);
            }
            placeAt(field.offsetField, at);
        }
    }

    // An array of `width`-byte entries, one per supported physical drive,
    // appended after the record on an extended controller.
    void putArray(size_t offsetField, size_t width) {
        if (extended()) {
            placeAt(offsetField, append(width * settings_.maxPhysicalDrives));
        }
    }

    // The whole reply's size in the record's size field.
    std::vector<uint8_t> finish(size_t sizeField) {
        scsi::putLittleEndian(out_, sizeField, out_.size(), 4);
        return std::move(out_);
    }

    std::vector<uint8_t>& bytes() { return out_; }

private:
    size_t append(size_t count) {
        const size_t at = out_.size();
        out_.resize(at + count, 0);
        return at;
    }
    void placeAt(size_t offsetField, size_t at) {
        scsi::putLittleEndian(out_, offsetField, settings_.mapOffset.value_or(static_cast<uint16_t>(at)), 2);
    }
    void setBit(size_t at, uint16_t drive) { out_[at + drive / 8] |= static_cast<uint8_t>(1u << (drive % 8)); }

    std::vector<uint8_t> out_;
    const CissControllerSettings& settings_;
};

// Sense logical drive configuration (current and original): byte 10 non-zero
// for a configured drive, the data and spare drives, size at 256.
std::vector<uint8_t> configuration(const CissControllerSettings& settings, bool configured,
                                   const CissLogicalDriveMembers& drives) {
    Reply reply(1024, settings);
    reply.bytes()[10] = configured ? 1 : 0;
    reply.putMap({46, 98, 250}, drives.data);
    reply.putMap({52, 114, 252}, drives.spares);
    return reply.finish(256);
}

// Sense logical drive status: status 0, the failed drives, the drives being
// rebuilt or expanded (none), the active spares, the per-drive arrays
// (bytes at 843, words beyond; bytes beyond), size at 1020.
std::vector<uint8_t> status(const CissControllerSettings& settings, const CissLogicalDriveMembers& drives) {
    Reply reply(1536, settings);
    reply.putMap({1, 539, 1004}, drives.failed);
    reply.putMap({490, 811, 1006}, {});
    reply.putMap({494, 827, 1008}, drives.activeSpares);
    reply.putArray(1012, 2);
    reply.putArray(1016, 1);
    return reply.finish(1020);
}

}  // namespace

void CissController::setMembers(uint16_t logicalDrive, CissLogicalDriveMembers members) {
    std::lock_guard<std::mutex> guard(mutex_);
    members_[logicalDrive] = std::move(members);
}

bool CissController::logicalDriveCommand(const scsi::Command& command, scsi::Result& result) const {
    const bool read = command.cdb[0] == 0x26;
    const uint8_t opcode = command.cdb[6];
    const bool known = read ? (opcode == kIdentifyLogicalDrive || opcode == kSenseLogicalDriveStatus ||
                               opcode == kSenseConfiguration || opcode == kSenseOriginalConfiguration ||
                               opcode == kMirrorPairInfo)
                            : opcode == kSetConfiguration;
    if (!known) {
        return false;
    }
    const auto number = static_cast<uint16_t>(command.cdb[1] | command.cdb[9] << 8);
    if (number >= settings_.maxLogicalDrives) {
        result = scsi::checkCondition(scsi::sense::invalidFieldInCdb(1));
        return true;
    }
    std::lock_guard<std::mutex> guard(mutex_);
    const auto drive = logical_.find(number);
    const auto found = members_.find(number);
    const CissLogicalDriveMembers none;
    const CissLogicalDriveMembers& members = found != members_.end() ? found->second : none;
    switch (opcode) {
    case kSenseConfiguration:
    case kSenseOriginalConfiguration:
        result.dataIn = configuration(settings_, drive != logical_.end(), members);
        break;
    case kSenseLogicalDriveStatus:
        result.dataIn = status(settings_, members);
        break;
    case kIdentifyLogicalDrive:
        result.dataIn.assign(512, 0);
        if (drive != logical_.end()) {
            const std::string name = "LOGICAL DRIVE " + std::to_string(number);
            std::copy(name.begin(), name.end(), result.dataIn.begin() + 30);
            std::copy(drive->second.identifier.begin(), drive->second.identifier.end(), result.dataIn.begin() + 102);
        }
        break;
    case kMirrorPairInfo:
        result.dataIn.assign(1024, 0);
        scsi::putLittleEndian(result.dataIn, 516, result.dataIn.size(), 4);
        break;
    default:
        break;  // a configuration written is taken as it is
    }
    return true;
}

}  // namespace sim

// The controller's commands to one logical drive, and the drive maps of
// their replies and of the controller's own reads. A logical drive is named
// by the command block's unit byte (low byte) and index-high byte. A bitmap
// holds bit n (bit n mod 8 of byte n / 8) for physical drive n. Every map
// has a 4-byte legacy field (drives 0 to 31) and a 16-byte field (drives 0
// to 127) in the record; a controller with more than 128 physical drives
// also appends a full map of one bit per supported drive after the record
// and stores its position in the record's 16-bit offset field. Per-drive
// arrays are appended the same way. Replies with per-logical-drive fields
// grow on controllers with more than 32 logical drives: their entries are
// appended after the record, placed by 32-bit offset fields, with the count
// of entries and the grown length in the record. The record's size field
// holds the size of the whole reply.
#include <algorithm>
#include <initializer_list>
#include <utility>

#include "../../scsi/bytes.h"
#include "../../scsi/sense_codes.h"
#include "logical_drive_layout.h"
#include "logical_drive_progress.h"
#include "sim/ciss_controller.h"

namespace sim {
namespace {

constexpr uint8_t kIdentifyLogicalDrive = 0x10;
constexpr uint8_t kSenseLogicalDriveStatus = 0x12;
constexpr uint8_t kSenseConfiguration = 0x50;
constexpr uint8_t kSetConfiguration = 0x51;
constexpr uint8_t kSenseOriginalConfiguration = 0x55;
constexpr uint8_t kMirrorPairInfo = 0x5D;
constexpr uint8_t kHasOriginalConfiguration = 0x02;  // configuration byte 57

constexpr uint8_t kSenseCacheConfigStatus = 0xC1;
constexpr uint32_t kLunCacheSettings = 0;
constexpr uint32_t kLunCacheStatistics = 1;
constexpr uint8_t kSenseMaintenance = 0x17;
constexpr uint8_t kSenseBusParameters = 0x65;
constexpr uint8_t kSenseSurfaceStatus = 0x70;

constexpr uint16_t kLegacyPhysicalDrives = 128;
constexpr uint16_t kLegacyLogicalDrives = 32;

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
        : Reply(std::vector<uint8_t>(recordSize, 0), settings) {}
    Reply(std::vector<uint8_t> record, const CissControllerSettings& settings)
        : out_(std::move(record)), settings_(settings) {}

    bool extended() const { return settings_.maxPhysicalDrives > kLegacyPhysicalDrives; }
    bool extendedLogical() const { return settings_.maxLogicalDrives > kLegacyLogicalDrives; }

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
    // appended after the record on an extended controller; where it lies (0
    // when not appended).
    size_t putArray(size_t offsetField, size_t width) {
        if (!extended()) {
            return 0;
        }
        const size_t at = append(width * settings_.maxPhysicalDrives);
        placeAt(offsetField, at);
        return at;
    }

    // A bitmap of logical drives: the first 32 in the 32-bit field at 0;
    // beyond 32 supported, one bit per supported drive appended, placed by
    // the 16-bit field at 9, with the count of bits at 20 and the grown
    // length at 24.
    void putLogicalMap(const std::vector<uint16_t>& drives) {
        for (uint16_t drive : drives) {
            if (drive < kLegacyLogicalDrives) setBit(0, drive);
        }
        if (extendedLogical()) {
            const size_t at = append((settings_.maxLogicalDrives + 7u) / 8);
            for (uint16_t drive : drives) {
                if (drive < settings_.maxLogicalDrives) setBit(at, drive);
            }
            placeAt(9, at);
            scsi::putLittleEndian(out_, 20, settings_.maxLogicalDrives, 2);
        }
    }

    // Arrays of `width`-byte entries per supported logical drive, each
    // appended and placed by a 32-bit offset field, on controllers beyond 32
    // logical drives; the count of entries in the 16-bit field at `countField`.
    // Where they lie, in order.
    std::vector<size_t> putLogicalArrays(std::initializer_list<std::pair<size_t, size_t>> fieldsAndWidths,
                                         size_t countField) {
        std::vector<size_t> positions;
        for (const auto& [offsetField, width] : fieldsAndWidths) {
            positions.push_back(append(width * settings_.maxLogicalDrives));
            placeAt(offsetField, positions.back(), 4);
        }
        scsi::putLittleEndian(out_, countField, settings_.maxLogicalDrives, 2);
        return positions;
    }

    // The whole reply's size in the record's size fields.
    std::vector<uint8_t> finish(std::initializer_list<size_t> sizeFields) {
        for (size_t field : sizeFields) {
            scsi::putLittleEndian(out_, field, out_.size(), 4);
        }
        return std::move(out_);
    }
    std::vector<uint8_t> finish(size_t sizeField) { return finish({sizeField}); }

    std::vector<uint8_t>& bytes() { return out_; }

private:
    size_t append(size_t count) {
        const size_t at = out_.size();
        out_.resize(at + count, 0);
        return at;
    }
    void placeAt(size_t offsetField, size_t at, size_t width = 2) {
        scsi::putLittleEndian(out_, offsetField, settings_.mapOffset.value_or(static_cast<uint16_t>(at)), width);
    }
    void setBit(size_t at, uint16_t drive) { out_[at + drive / 8] |= static_cast<uint8_t>(1u << (drive % 8)); }

    std::vector<uint8_t> out_;
    const CissControllerSettings& settings_;
};

// Sense logical drive configuration (current and original): byte 10 non-zero
// for a configured drive, the data and spare drives, size at 256. A drive
// being transformed announces its original configuration in byte 57, which
// 0x55 answers with the original data drives.
std::vector<uint8_t> configuration(const CissControllerSettings& settings, bool configured,
                                   const CissLogicalDriveMembers& drives) {
    Reply reply(1024, settings);
    reply.bytes()[10] = configured ? 1 : 0;
    reply.putMap({46, 98, 250}, drives.data);
    reply.putMap({52, 114, 252}, drives.spares);
    return reply.finish(256);
}

// Sense logical drive status: the failed drives, the drives being rebuilt,
// the active spares, the per-drive arrays (bytes at 843, words beyond; bytes
// beyond) and the layout's progress fields, size at 1020.
std::vector<uint8_t> status(const CissControllerSettings& settings, const CissLogicalDriveMembers& drives,
                            const CissLogicalDriveLayout& layout) {
    Reply reply(1536, settings);
    reply.putMap({1, 539, 1004}, drives.failed);
    reply.putMap({490, 811, 1006}, layout.rebuildDrives);
    reply.putMap({494, 827, 1008}, drives.activeSpares);
    const size_t spareEntries = reply.putArray(1012, 2);
    const size_t markEntries = reply.putArray(1016, 1);
    putStatusProgress(layout, settings.maxPhysicalDrives, spareEntries, markEntries, reply.bytes());
    return reply.finish(1020);
}

// Surface status: per-logical-drive arrays (16-bit entries placed at 1394,
// 32-bit entries at 1398, 1402 and 1410, bytes at 1442), counted at 1426,
// the grown length at 1430 and the size at 1422; so does firmware that
// reports parallel surface scans (fields past 1430 it marks valid). Else,
// within 32 logical drives, the length at 1430 stays 0, the record's own
// fields hold the arrays, and the bytes per logical drive lie at the
// record's end.
std::vector<uint8_t> surfaceStatus(Reply& reply, uint16_t logicalDrives, bool parallelScans,
                                   const std::vector<SurfaceEntry>& entries) {
    if (reply.extendedLogical() || parallelScans) {
        const std::vector<size_t> at =
            reply.putLogicalArrays({{1394, 2}, {1398, 4}, {1402, 4}, {1410, 4}, {1442, 1}}, 1426);
        putLongSurfaceEntries(entries, {at[0], at[1], at[2], at[3], at[4]}, logicalDrives, reply.bytes());
        return reply.finish({1422, 1430});
    }
    std::vector<uint8_t>& out = reply.bytes();
    scsi::putLittleEndian(out, 1442, out.size() - logicalDrives, 4);
    putShortSurfaceEntries(entries, out);
    return reply.finish(1422);
}

}  // namespace

void CissController::putControllerMaps(const scsi::Command& command, std::vector<uint8_t>& reply) const {
    const uint8_t opcode = command.cdb[6];
    if (opcode != kSenseBusParameters && opcode != kSenseMaintenance && opcode != kSenseCacheConfigStatus &&
        opcode != kSenseSurfaceStatus) {
        return;
    }
    // SENSE BUS PARAMETERS answers one box: the drives it holds, or every
    // drive when the controller describes no box.
    const CissBox* box = nullptr;
    if (opcode == kSenseBusParameters && !settings_.boxes.empty()) {
        box = boxFor(static_cast<uint16_t>(command.cdb[4] << 8 | command.cdb[5]));
    }
    std::vector<uint16_t> physical;
    std::vector<uint16_t> logical;
    std::vector<SurfaceEntry> surface;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        for (const auto& entry : physical_) {
            if (settings_.boxes.empty() || opcode != kSenseBusParameters ||
                (box != nullptr && boxIndexOf(entry.second.options.placement) == box->index)) {
                physical.push_back(entry.first);
            }
        }
        // The cache status map holds the drives the array accelerator does not serve.
        for (const auto& entry : logical_) {
            const auto layout = layouts_.find(entry.first);
            if (opcode != kSenseCacheConfigStatus || (layout != layouts_.end() && layout->second.acceleratorDisabled)) {
                logical.push_back(entry.first);
            }
            if (opcode == kSenseSurfaceStatus && layout != layouts_.end()) {
                const CissLogicalDriveLayout& l = layout->second;
                surface.push_back({entry.first, l.surfaceStatus, l.surfacePassTime, l.surfacePassCount,
                                   l.surfaceBlocksReassigned, l.parityPercent});
            }
        }
    }
    if (box != nullptr) {
        putBox(*box, reply);
    }
    Reply grown(std::move(reply), settings_);
    switch (opcode) {
    case kSenseBusParameters:  // the drives present on the controller's buses
        grown.putMap({200, 232, 407}, physical);
        reply = grown.finish(412);
        if (settings_.busParametersSize) {
            const uint32_t size = *settings_.busParametersSize;
            reply.resize(std::max<size_t>(reply.size(), std::min<uint32_t>(size, 0xFFFF)), 0);
            scsi::putLittleEndian(reply, 412, size, 4);
        }
        break;
    case kSenseMaintenance:  // a byte per physical drive
        grown.putArray(264, 1);
        reply = grown.finish(268);
        break;
    case kSenseCacheConfigStatus:  // the configured logical drives
        grown.putLogicalMap(logical);
        reply = grown.extendedLogical() ? grown.finish({16, 24}) : grown.finish(16);
        break;
    default:
        reply = surfaceStatus(grown, settings_.maxLogicalDrives,
                              settings_.settingsReplies.parallelSurfaceScans.has_value(), surface);
        break;
    }
}

void CissController::setMembers(uint16_t logicalDrive, CissLogicalDriveMembers members) {
    std::lock_guard<std::mutex> guard(mutex_);
    members_[logicalDrive] = std::move(members);
}

// SENSE CONTROLLER CACHE CONFIGURATION STATUS to one LUN: unit 1, the
// information type in the selector's upper half (1 statistics, 0 settings)
// and the logical drive in its lower half. Other types are the controller's.
bool CissController::lunCacheCommand(const scsi::Command& command, scsi::Result& result) const {
    const uint32_t selector = static_cast<uint32_t>(scsi::getBigEndian(command.cdb, 2, 4));
    const uint32_t type = selector >> 16;
    if (command.cdb[0] != 0x26 || command.cdb[6] != kSenseCacheConfigStatus || command.cdb[1] != 1 ||
        (type != kLunCacheSettings && type != kLunCacheStatistics)) {
        return false;
    }
    const auto number = static_cast<uint16_t>(selector & 0xFFFF);
    std::lock_guard<std::mutex> guard(mutex_);
    if (logical_.find(number) == logical_.end()) {
        result = scsi::checkCondition(scsi::sense::invalidFieldInCdb(2));
        return true;
    }
    const auto layout = layouts_.find(number);
    const CissLogicalDriveLayout& shape = layout != layouts_.end() ? layout->second : CissLogicalDriveLayout();
    result.dataIn = type == kLunCacheStatistics ? lunCacheStatistics(shape) : lunCacheSettings(shape);
    return true;
}

bool CissController::logicalDriveCommand(const scsi::Command& command, scsi::Result& result) const {
    if (lunCacheCommand(command, result)) {
        return true;
    }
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
    const auto layout = layouts_.find(number);
    const CissLogicalDriveLayout& shape = layout != layouts_.end() ? layout->second : CissLogicalDriveLayout();
    switch (opcode) {
    case kSenseConfiguration:
        result.dataIn = configuration(settings_, drive != logical_.end(), members);
        putLayout(shape, result.dataIn);
        if (members.originalData) {
            result.dataIn[57] |= kHasOriginalConfiguration;
        }
        break;
    case kSenseOriginalConfiguration:
        if (members.originalData) {
            CissLogicalDriveMembers original;
            original.data = *members.originalData;
            result.dataIn = configuration(settings_, drive != logical_.end(), original);
        } else {
            result.dataIn = configuration(settings_, drive != logical_.end(), members);
            putLayout(shape, result.dataIn);
        }
        break;
    case kSenseLogicalDriveStatus:
        result.dataIn = status(settings_, members, shape);
        putLayoutStatus(shape, result.dataIn);
        break;
    case kIdentifyLogicalDrive:
        result.dataIn.assign(512, 0);
        if (drive != logical_.end()) {
            result.dataIn = identifyLogicalDrive(number, shape, drive->second.identifier);
        }
        break;
    case kMirrorPairInfo:
        result.dataIn.assign(1024, 0);
        for (size_t i = 0; i < shape.mirrorPairInfo.size(); ++i) {
            scsi::putLittleEndian(result.dataIn, 2 * i, shape.mirrorPairInfo[i], 2);
        }
        scsi::putLittleEndian(result.dataIn, 516, result.dataIn.size(), 4);
        break;
    default:
        break;  // a configuration written is taken as it is
    }
    return true;
}

}  // namespace sim

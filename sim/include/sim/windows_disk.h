// What Windows shows of a disk target besides its SCSI or ATA answers: the
// partition layout with the volumes on it, the bus type, the physical sector
// size, identifiers beyond the target's own, and flaws its property replies
// may carry on purpose.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sim/scsi_designator.h"

namespace sim {

using Guid = std::array<uint8_t, 16>;  // as Windows stores it (Data1-3 little-endian)

enum class PartitionStyle { Mbr, Gpt, Raw };

struct PartitionDescription {
    uint32_t number = 0;
    uint64_t offset = 0;  // bytes
    uint64_t length = 0;  // bytes
    // GPT
    Guid type{};
    Guid id{};
    std::string name;
    // MBR
    uint8_t mbrType = 0x07;
    bool boot = false;
    // The volume on the partition ("\\?\Volume{…}\"; "" for none) and the
    // folders it is mounted at ("C:\Mount\Data\").
    std::string volume;
    std::vector<std::string> mountPoints;
};

// A designator the disk lists beyond its own, in its identification page
// and its device-id property alike.
using DiskIdentifier = scsi::Designator;

// A reply made wrong on purpose, for callers' length checks.
enum class ReplyFlaw {
    IdentifierPastEnd,    // the last identifier's size runs past the reply
    TextOffsetsPastEnd,   // the device descriptor's text offsets lie beyond it
    TextsWithoutNul,      // its texts end with the reply, with no NUL
    ExtentCountInflated,  // a volume on the disk claims kInflatedExtentCount extents
};

// The extent count a volume with an inflated count claims.
constexpr uint32_t kInflatedExtentCount = 20000000;

struct WindowsDiskDescription {
    PartitionStyle style = PartitionStyle::Raw;
    uint32_t mbrSignature = 0;
    Guid diskId{};
    std::vector<PartitionDescription> partitions;
    std::optional<uint32_t> busType;   // none: SAS for a SCSI disk, SATA for an ATA one
    uint32_t physicalBlockLength = 0;  // 0: the logical block length
    // After the target's own NAA name (or an ATA disk's world wide name).
    std::vector<DiskIdentifier> identifiers;
    std::set<ReplyFlaw> flaws;
};

} // namespace sim

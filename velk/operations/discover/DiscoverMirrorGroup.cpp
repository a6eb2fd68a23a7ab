#include "velk/operations/discover/DiscoverMirrorGroup.h"

#include <array>
#include <deque>

#include "velk/operations/discover/DriveGroupEntries.h"
#include "velk/schema/LogicalDrive.h"
#include "velk/schema/MirrorGroup.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

using Members = Schema::MirrorGroup::DriveNumbers;

// Group numbers of a triple mirror lie below this.
constexpr uint16_t kTripleMirrorGroups = 96;
constexpr std::size_t kTripleMirrorWidth = 3;

bool IsPairedMirror(const std::string& raid)
{
    return raid == ATTR_VALUE_RAID_1 || raid == ATTR_VALUE_RAID_10;
}

bool IsTripleMirror(const std::string& raid)
{
    return raid == ATTR_VALUE_RAID_1TRX || raid == ATTR_VALUE_RAID_10TRX;
}

bool HasElement(const Members& members, uint16_t drive)
{
    for (const unsigned short member : members) {
        if (member == drive) {
            return true;
        }
    }
    return false;
}

// Group 0 the drives, group 1 their partners; a drive already named as a
// partner starts no pair of its own.
std::vector<Members> PairGroups(const std::vector<DriveGroupEntry>& entries)
{
    std::vector<Members> groups(2);
    for (const DriveGroupEntry& e : entries) {
        if (HasElement(groups[1], e.drive)) {
            continue;
        }
        groups[0].push_back(e.drive);
        groups[1].push_back(e.entry);
    }
    return groups;
}

// The drives of each triple-mirror group, in ascending device number, go
// one to each mirror group: the first to group 2, the second to group 1, the
// third to group 0. Nothing when a group number is out of range, the drives
// do not make whole triples, or a group in the range the count gives has
// fewer than three drives.
std::vector<Members> TripleGroups(const std::vector<DriveGroupEntry>& entries)
{
    std::array<std::deque<uint16_t>, kTripleMirrorGroups> queues;
    for (const DriveGroupEntry& e : entries) {
        if (e.entry >= kTripleMirrorGroups) {
            return {};
        }
        queues[e.entry].push_back(e.drive);
    }
    if (entries.size() % kTripleMirrorWidth != 0) {
        return {};
    }
    std::vector<Members> groups(kTripleMirrorWidth);
    for (std::size_t g = 0; g < entries.size() / kTripleMirrorWidth; ++g) {
        if (queues[g].size() < kTripleMirrorWidth) {
            return {};
        }
        for (std::size_t k = 0; k < kTripleMirrorWidth; ++k) {
            groups[kTripleMirrorWidth - 1 - k].push_back(queues[g][k]);
        }
    }
    return groups;
}

}  // namespace

DiscoverMirrorGroup::DiscoverMirrorGroup() = default;

DiscoverMirrorGroup::~DiscoverMirrorGroup() = default;

std::string DiscoverMirrorGroup::GetName() const
{
    return OPERATION_DISCOVER_MIRROR_GROUPS;
}

Core::OperationReturn DiscoverMirrorGroup::visit(Schema::LogicalDrive& logicalDrive)
{
    const Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const std::string raid = logicalDrive.GetAttributeText(ATTR_NAME_RAID);
    const bool pairs = IsPairedMirror(raid);
    if (!pairs && !IsTripleMirror(raid)) {
        return result;
    }
    const std::optional<std::vector<DriveGroupEntry>> entries = ReadDriveGroupEntries(logicalDrive);
    if (!entries) {
        return result;
    }
    const std::vector<Members> groups = pairs ? PairGroups(*entries) : TripleGroups(*entries);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        PublishChild(logicalDrive, Common::shared_ptr<Core::Device>(
                                       new Schema::MirrorGroup(static_cast<uint8_t>(g), groups[g])));
    }
    return result;
}

}  // namespace Operations

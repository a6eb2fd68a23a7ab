/*
 * Publishes parity group children for logical drives at RAID 50, 60, 10 and the triple-mirror 10.
 * Plain RAID 10 groups come from its mirror pairs. The other levels group drives by the number
 * each drive's entry carries. Groups come out in ascending key order because std::map keeps its
 * keys sorted.
 */
#include "velk/operations/discover/DiscoverParityGroup.h"

#include <map>
#include <set>

#include "velk/operations/discover/DriveGroupEntries.h"
#include "velk/schema/LogicalDrive.h"
#include "velk/schema/ParityGroup.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

using Members = Schema::ParityGroup::DriveNumbers;
using Groups = std::map<uint8_t, Members>;

bool HasParityGroups(const std::string& raid)
{
    return raid == ATTR_VALUE_RAID_50 || raid == ATTR_VALUE_RAID_60 || raid == ATTR_VALUE_RAID_10 ||
           raid == ATTR_VALUE_RAID_10TRX;
}

// Each mirrored pair is a group, numbered in the order of its lower drive.
// A partner outside the array's data drives still joins its pair's group.
Groups PairGroups(const std::vector<DriveGroupEntry>& entries)
{
    // left holds the drives not yet grouped. Both a drive and its partner are erased, so the
    // partner's own entry starts no second group. Example: entries (0,4), (1,5), (4,0) give group
    // 0 = {0,4} and group 1 = {1,5}, and (4,0) is skipped.
    std::set<uint16_t> left;
    for (const DriveGroupEntry& e : entries) {
        left.insert(e.drive);
    }
    Groups groups;
    uint8_t key = 0;
    for (const DriveGroupEntry& e : entries) {
        if (left.count(e.drive) == 0) {
            continue;
        }
        groups[key].push_back(e.drive);
        groups[key].push_back(e.entry);
        left.erase(e.drive);
        left.erase(e.entry);
        // The key advances once per pair formed, so the group numbers stay dense from 0.
        ++key;
    }
    return groups;
}

// Each drive joins the group its entry's low byte names.
Groups NumberedGroups(const std::vector<DriveGroupEntry>& entries)
{
    Groups groups;
    for (const DriveGroupEntry& e : entries) {
        // Only the low 8 bits name the group, so an entry of 0x0102 joins group 2. Within a group,
        // drives keep their entry order.
        groups[static_cast<uint8_t>(e.entry & 0xFF)].push_back(e.drive);
    }
    return groups;
}

}  // namespace

DiscoverParityGroup::DiscoverParityGroup() = default;

DiscoverParityGroup::~DiscoverParityGroup() = default;

std::string DiscoverParityGroup::GetName() const
{
    return OPERATION_DISCOVER_PARITY_GROUPS;
}

Core::OperationReturn DiscoverParityGroup::visit(Schema::LogicalDrive& logicalDrive)
{
    const Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const std::string raid = logicalDrive.GetAttributeText(ATTR_NAME_RAID);
    if (!HasParityGroups(raid)) {
        return result;
    }
    const std::optional<std::vector<DriveGroupEntry>> entries = ReadDriveGroupEntries(logicalDrive);
    if (!entries) {
        return result;
    }
    // RAID 10TRX, 50 and 60 all use the numbered grouping; only plain RAID 10 is paired.
    const Groups groups = raid == ATTR_VALUE_RAID_10 ? PairGroups(*entries) : NumberedGroups(*entries);
    for (const auto& [key, members] : groups) {
        PublishChild(logicalDrive, Common::shared_ptr<Core::Device>(new Schema::ParityGroup(key, members)));
    }
    return result;
}

}  // namespace Operations

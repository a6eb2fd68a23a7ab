// A CISS logical drive's "members" (the physical drives it is made of, by
// device number) and "configuration" (its status, geometry and spare modes
// as its configuration and status replies report them).
#include "storage_fields.h"

namespace sim::description {

namespace {
// MIRROR DRIVE PAIR INFO entries end before the reply's size field at 516.
constexpr size_t kMirrorPairEntries = 258;
}  // namespace

std::vector<uint16_t> readDriveNumbers(const Value& v) {
    std::vector<uint16_t> drives;
    v.array([&](const Value& e) { drives.push_back(e.integer<uint16_t>(0, 16383)); });
    return drives;
}

void readLogicalDriveFields(Object& o, CissLogicalDriveDescription& drive) {
    o.optional("members", [&](const Value& v) {
        v.object([&](Object& m) {
            CissLogicalDriveMembers& members = drive.members;
            m.optional("data", [&](const Value& f) { members.data = readDriveNumbers(f); });
            m.optional("spares", [&](const Value& f) { members.spares = readDriveNumbers(f); });
            m.optional("activeSpares", [&](const Value& f) { members.activeSpares = readDriveNumbers(f); });
            m.optional("failed", [&](const Value& f) { members.failed = readDriveNumbers(f); });
            m.optional("originalData", [&](const Value& f) { members.originalData = readDriveNumbers(f); });
        });
    });
    o.optional("configuration", [&](const Value& v) {
        v.object([&](Object& l) {
            CissLogicalDriveLayout& layout = drive.layout;
            l.field("status", layout.status);
            l.field("erasing", layout.erasing);
            l.field("faultTolerance", layout.faultTolerance);
            l.field("parityDistributionMode", layout.parityDistributionMode);
            l.field("faultToleranceDrives", layout.faultToleranceDrives);
            l.field("dataOffset", layout.dataOffset);
            l.field("blocksPerDrive", layout.blocksPerDrive);
            l.field("raidLevel", layout.raidLevel);
            l.field("roamingSpares", layout.roamingSpares);
            l.field("acceleratedPath", layout.acceleratedPath);
            l.optional("mirrorPairInfo", [&](const Value& f) {
                f.array([&](const Value& e) { layout.mirrorPairInfo.push_back(e.integer<uint16_t>()); });
                if (layout.mirrorPairInfo.size() > kMirrorPairEntries) {
                    f.fail("more than " + std::to_string(kMirrorPairEntries) + " entries");
                }
            });
        });
    });
}

} // namespace sim::description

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

namespace {

// A packed time: bits 0-5 minute, 6-10 hour, 11-15 day, 16-19 month, 20-31 year.
uint32_t readBackupTime(const Value& v) {
    uint32_t year = 0, month = 1, day = 1, hour = 0, minute = 0;
    v.object([&](Object& t) {
        t.required("year", [&](const Value& f) { year = f.integer<uint32_t>(0, 4095); });
        t.required("month", [&](const Value& f) { month = f.integer<uint32_t>(1, 12); });
        t.required("day", [&](const Value& f) { day = f.integer<uint32_t>(1, 31); });
        t.required("hour", [&](const Value& f) { hour = f.integer<uint32_t>(0, 23); });
        t.required("minute", [&](const Value& f) { minute = f.integer<uint32_t>(0, 59); });
    });
    return year << 20 | month << 16 | day << 11 | hour << 6 | minute;
}

// The configuration reply's identity, geometry and SSD caching fields, the
// LUN's cache state and the name IDENTIFY LOGICAL DRIVE reports.
void readIdentityAndCaching(Object& l, CissLogicalDriveLayout& layout) {
    l.field("signature", layout.signature);
    l.optional("dataDrives", [&](const Value& f) { layout.dataDrives = f.integer<uint16_t>(1, 65535); });
    l.field("usableBlocks", layout.usableBlocks);
    l.field("blockSize", layout.blockSize);
    l.field("parityGroups", layout.parityGroups);
    l.field("cylinders", layout.cylinders);
    l.field("heads", layout.heads);
    l.field("sectorsPerTrack", layout.sectorsPerTrack);
    l.field("stripeSize", layout.stripeSize);
    l.field("stripeSizeLockUp", layout.stripeSizeLockUp);
    l.field("signatureOther", layout.signatureOther);
    l.field("parityDistribution", layout.parityDistribution, uint8_t{0}, uint8_t{3});
    l.field("parityShift", layout.parityShift);
    l.field("bootDisabled", layout.bootDisabled);
    l.field("hidden", layout.hidden);
    l.field("bigDrive", layout.bigDrive);
    l.field("splitMirrorBackup", layout.splitMirrorBackup);
    l.field("cacheVolume", layout.cacheVolume);
    l.field("stripeExponent", layout.stripeExponent);
    l.optional("backupTime", [&](const Value& f) { layout.backupTime = readBackupTime(f); });
    l.field("driveMix", layout.driveMix);
    l.field("validLength", layout.validLength);
    l.field("cacheRole", layout.cacheRole);
    l.field("cachePartner", layout.cachePartner);
    l.field("cacheAlgorithm", layout.cacheAlgorithm);
    l.field("cacheWritePolicy", layout.cacheWritePolicy);
    l.field("cacheLineSize", layout.cacheLineSize);
    l.field("acceleratorDisabled", layout.acceleratorDisabled);
    l.field("luCacheState", layout.luCacheState);
    l.field("dirtyCacheLines", layout.dirtyCacheLines);
    l.field("startingDirtyCacheLines", layout.startingDirtyCacheLines);
    l.field("requestedWritePolicy", layout.requestedWritePolicy);
    l.field("writePolicyStatus", layout.writePolicyStatus);
    l.optional("driveName", [&](const Value& f) { layout.name = readText(f, 64); });
}

}  // namespace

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
            readIdentityAndCaching(l, layout);
            readLogicalDriveProgress(l, layout);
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

// The disks Windows shows below an adapter, their geometry, partitions and
// the mount paths of the volumes on them, read through the configuration
// manager and the disk and volume requests of a described machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/testing.h"
#include "sim/faults.h"
#include "sim/request_log.h"
#include "example_machine.h"
#include "transport_fixture.h"
#include "velk/system/AdapterDiskScan.h"
#include "velk/system/DiskGeometry.h"
#include "velk/system/DiskInterfaces.h"
#include "velk/system/PartitionTable.h"
#include "velk/system/StorageAdapterIterator.h"
#include "velk/system/StorageAdapterScan.h"
#include "velk/system/VolumeMountPoints.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace systemtest;
using namespace Core::SysMod;

// One mebibyte (1 << 20 = 1048576). Partition offsets and lengths in the description are in bytes,
// and the partition records later read back in 512-byte blocks, so 1 MiB becomes 2048.
constexpr uint64_t kMiB = 1 << 20;
// The four volume paths differ only in their last group. The tests pick a volume's requests out of
// the log by finding "-1000" (kSystem) or "-3000" (kSpare) in the request object.
const char* const kSystem = "\\\\?\\Volume{5e1d0c3a-0000-0000-0000-100000000000}\\";
const char* const kAtaBoot = "\\\\?\\Volume{5e1d0c3a-0000-0000-0000-200000000000}\\";
const char* const kSpare = "\\\\?\\Volume{5e1d0c3a-0000-0000-0000-300000000000}\\";
const char* const kQuiet = "\\\\?\\Volume{5e1d0c3a-0000-0000-0000-400000000000}\\";
const char* const kReserved = "{E3C9E316-0B5C-4DB8-817D-F92DF00215AE}";
const char* const kBasicData = "{EBD0A0A2-B9E5-4433-87C0-68B6B72699C7}";
// kSasId, kEmptyId and kShortAdapterId share everything but the last part of the instance id.
// kIdeId names the IDE controller, not an adapter.
const char* const kSasId = "PCI\\VEN_E0A2&DEV_0D20&SUBSYS_0021E0B2&REV_01\\4&1A2B3C4D&0&0010";
const char* const kEmptyId = "PCI\\VEN_E0A2&DEV_0D20&SUBSYS_0021E0B2&REV_01\\4&1A2B3C4D&0&0018";
const char* const kIdeId = "PCI\\VEN_E0A2&DEV_0D30&SUBSYS_0031E0B2&REV_01\\3&11583659&0&F9";
const char* const kShortAdapterId = "PCI\\VEN_E0A2&DEV_0D20&SUBSYS_0021E0B2&REV_01\\4&1A2B3C4D&0&0020";
// An interface path that carries the same class GUID the first test expects inside a disk's node
// path.
const char* const kShortDiskInterface = "\\\\?\\a#b#c#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";

// A GPT entry whose id embeds the number in twelve digits. For number 2, the id is
// "{5e1d0c3a-0001-0000-0000-000000000002}", 38 characters plus NUL, which fits id[40].
json gptPartition(int number, uint64_t offset, uint64_t length, const char* type) {
    char id[40];
    std::snprintf(id, sizeof id, "{5e1d0c3a-0001-0000-0000-%012d}", number);
    return {{"number", number}, {"offset", offset}, {"length", length}, {"type", type}, {"id", id}};
}

// A SCSI disk at path 0, lun 0 of the given target. Its only object is
// \\.\PhysicalDrive<driveNumber>, which is where its device number comes from.
json scsiDisk(const std::string& name, int target, int driveNumber, json identity) {
    return {{"name", name},
            {"address", {{"path", 0}, {"target", target}, {"lun", 0}}},
            {"kind", "scsiDisk"},
            {"identity", std::move(identity)},
            {"objects", {"\\\\.\\PhysicalDrive" + std::to_string(driveNumber)}}};
}

// An ATA disk with no SCSI identity. Its serial is "ATA-" plus its name, so disk1's serial is
// "ATA-disk1".
json ataDisk(const std::string& name, int target, int driveNumber, const std::string& model) {
    return {{"name", name},
            {"address", {{"path", 0}, {"target", target}, {"lun", 0}}},
            {"kind", "ataDisk"},
            {"ata", {{"model", model}, {"serial", "ATA-" + name}, {"firmware", "01.01A01"}, {"sectors", 4194304}}},
            {"objects", {"\\\\.\\PhysicalDrive" + std::to_string(driveNumber)}}};
}

// The naa key is added only when a value is given, so disks built without one have no device NAA.
json identity(const std::string& product, const std::string& serial, const std::string& naa = "",
              const std::string& vendor = "SIMVEND") {
    json id = {{"vendor", vendor}, {"product", product}, {"revision", "A100"}, {"serial", serial}};
    if (!naa.empty()) {
        id["naa"] = naa;
    }
    return id;
}

// Every adapter built here has the same PCI ids and the "plainsas" service. Only the name,
// instance id and targets differ.
json adapter(const std::string& name, const std::string& instanceId, json targets) {
    return {{"name", name},
            {"pci", {{"vendor", "E0A2"}, {"device", "0D20"}, {"subsystemVendor", "E0B2"}, {"subsystem", "0021"}}},
            {"service", "plainsas"},
            {"node", {{"instanceId", instanceId}}},
            {"targets", std::move(targets)}};
}

// sas0: disk0 (SAS, GPT: reserved, the system volume at two paths, a data
// partition without a volume; port NAA after the device NAA; 4096-byte
// physical sectors), disk1 (SATA, MBR: the boot volume, a volume no path
// reaches), disk2 (USB, a SCSI name string only), disk3 (vendor "ATA",
// EUI-64 only, ten partitions), and a target without a disk object. empty0: no targets.
// ide0's channels 0 and 1 carry one ATA disk each. short0's disk has an
// instance id of five characters.
json describedStorage() {
    // The serial has leading and trailing spaces. The first test expects "S1MD0000001", so the
    // scan trims it.
    json disk0 = scsiDisk("disk0", 1, 0, identity("SIMDISK 1200", "  S1MD0000001 ", "5000C5001234ABCD"));
    disk0["blocks"] = 1953525168;
    disk0["physicalBlockLength"] = 4096;
    disk0["identifiers"] = json::array({{{"type", "naa"}, {"association", "port"}, {"value", "500605B000000001"}}});
    // Three GPT partitions: 1 is reserved, and 2 and 3 are basic data. Partition 1 never appears
    // among the records, and 3 has no volume.
    json gpt = json::array({gptPartition(1, kMiB, 16 * kMiB, kReserved), gptPartition(2, 17 * kMiB, 500 * kMiB, kBasicData),
                            gptPartition(3, 517 * kMiB, 400 * kMiB, kBasicData)});
    // The system volume's second path. Its first path, C:\, comes from the drive entry in load().
    gpt[1]["volume"] = kSystem;
    gpt[1]["mountPoints"] = {"C:\\Mount\\System\\"};
    disk0["layout"] = {{"style", "gpt"}, {"diskId", "{5e1d0c3a-0d15-0000-0000-000000000001}"}, {"partitions", gpt}};

    // disk1's partition 2 and disk3's partition 1 name the same volume, kSpare, so that volume
    // spans two disks.
    json disk1 = ataDisk("disk1", 2, 1, "DISK 01");
    disk1["layout"] = {
        {"style", "mbr"},
        {"signature", "5E1D0C3A"},
        {"partitions", json::array({{{"number", 1}, {"offset", kMiB}, {"length", 100 * kMiB}, {"boot", true}, {"volume", kAtaBoot}},
                                    {{"number", 2}, {"offset", 101 * kMiB}, {"length", 50 * kMiB}, {"volume", kSpare},
                                     {"mountPoints", {"C:\\Spare\\"}}}})}};

    // A USB disk with no device NAA. Its only identifier is a SCSI name string, which the scan
    // reports as the unique id unchanged, and its bus type reads back as "OTHER".
    json disk2 = scsiDisk("disk2", 3, 2, identity("USB STICK", "U1"));
    disk2["busType"] = "usb";
    disk2["identifiers"] = json::array({{{"type", "scsiName"}, {"value", "naa.5000C5001234ABCE"}}});

    // Vendor "ATA" comes back space-padded to eight characters in the model ("ATA     DISK 01").
    json disk3 = scsiDisk("disk3", 4, 3, identity("DISK 01", "S3", "", "ATA"));
    disk3["identifiers"] = json::array({{{"type", "eui64"}, {"value", "0025385A71B01234"}}});
    json many = json::array();
    // Ten one-MiB partitions, more than the first two layout sizes hold, so the layout must be
    // asked for a third time.
    for (int i = 1; i <= 10; ++i) {
        many.push_back(gptPartition(i, uint64_t(i) * kMiB, kMiB, kBasicData));
    }
    many[0]["volume"] = kSpare;
    // kQuiet gets no mountPoints and no drive letter, so its partition has a volume but no path.
    many[1]["volume"] = kQuiet;
    disk3["layout"] = {{"style", "gpt"}, {"diskId", "{5e1d0c3a-0d15-0000-0000-000000000003}"}, {"partitions", many}};

    // A target whose objects list is emptied. It gives no disk, so sas0 yields four disks from
    // five targets.
    json noDisk = scsiDisk("tape0", 5, 9, identity("NOT A DISK", "T"));
    noDisk["objects"] = json::array();

    // The short disk keeps its PhysicalDrive7 object and also gets the interface path. The test of
    // short ids expects that path as the node path.
    json shortDisk = scsiDisk("short", 1, 7, identity("SHORT", "SH"));
    shortDisk["objects"].push_back(kShortDiskInterface);

    // Each IDE channel is an adapter without node or PCI data. It is tied to controller ide0 by
    // the "ide" block and picked out by its channel number.
    json ide0 = adapter("ata0", "", json::array({ataDisk("channel0disk", 0, 4, "CHANNEL 0 DISK")}));
    ide0.erase("node");
    ide0.erase("pci");
    ide0["service"] = "ATAPI";
    ide0["ide"] = {{"controller", "ide0"}, {"channel", 0}};
    // ide1 copies ide0 and changes only the name, the channel and the single target.
    json ide1 = ide0;
    ide1["name"] = "ata1";
    ide1["ide"]["channel"] = 1;
    ide1["targets"] = json::array({ataDisk("channel1disk", 0, 5, "CHANNEL 1 DISK")});

    // Adapter order here is the order of storage["adapters"]. changedDisk0 relies on sas0 being
    // first and disk0 being its first target.
    return {{"ideControllers", json::array({{{"name", "ide0"},
                                             {"pci", {{"vendor", "E0A2"}, {"device", "0D30"}}},
                                             {"node", {{"instanceId", kIdeId}}}}})},
            {"adapters", json::array({adapter("sas0", kSasId, json::array({disk0, disk1, disk2, disk3, noDisk})),
                                      adapter("empty0", kEmptyId, json::array()), ide0, ide1,
                                      adapter("short0", kShortAdapterId, json::array({shortDisk}))})}};
}

class DiskMachine : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder is named after the process id so that parallel test processes do not share
        // drive folders.
        folder_ = fs::temp_directory_path() / ("ostrel-disk-queries-" + std::to_string(::getpid()));
        fs::create_directories(folder_ / "C");
        fs::create_directories(folder_ / "D");
        load(describedStorage());
    }
    void TearDown() override {
        plat::test::resetMachine();
        fs::remove_all(folder_);
    }
    void load(const json& storage) {
        plat::test::resetMachine();
        const json machine = {
            {"drives", json::array({{{"letter", "C"}, {"folder", "C"}, {"volume", kSystem}, {"disk", 0}},
                                    {{"letter", "D"}, {"folder", "D"}, {"volume", kAtaBoot}, {"disk", 1}}})},
            {"storage", storage}};
        std::ofstream(folder_ / "machine.json") << machine.dump(2);
        std::string error;
        ASSERT_TRUE(plat::test::loadMachine((folder_ / "machine.json").string(), &error)) << error;
        // The mount point cache outlives a machine load. It is cleared so that volumes walked on
        // the previous machine are not reused.
        GetVolumeMountPointCache().clear();
    }

    // An empty channel still sets FieldIdeChannel, to "", which the IDE test expects to match no
    // channel.
    static std::string adapterAddress(const std::string& baseId, const std::string& channel = "") {
        return address({{FieldBaseId, baseId}, {FieldIdeChannel, channel}});
    }
    static std::vector<DeviceAddress> scan(const std::string& adapter, uint32_t* count = nullptr) {
        Common::list<std::string> disks;
        // A stale entry is placed first. The EXPECT_EQ below then holds only if ScanAdapterDisks
        // leaves the list with exactly found.found entries, so the stale one must be dropped.
        disks.push_back("left from before");
        const DiscoveryCount found = ScanAdapterDisks(adapter, disks);
        if (count != nullptr) {
            *count = static_cast<uint32_t>(found.found);
        }
        std::vector<DeviceAddress> parsed;
        for (const std::string& text : disks) {
            parsed.emplace_back();
            ParseDeviceAddress(text, parsed.back());
        }
        EXPECT_EQ(static_cast<size_t>(found.found), parsed.size());
        return parsed;
    }
    // A disk address made of just the PhysicalDrive path and its number. That is enough for
    // ReadDiskGeometry and ReadPartitionTable.
    static std::string drive(int number) {
        return address({{FieldNodePath, "\\\\.\\PhysicalDrive" + std::to_string(number)},
                        {FieldDeviceNumber, std::to_string(number)}});
    }
    // Counts the logged requests sent on one transport. The counts only grow until the request log
    // is cleared.
    static size_t logged(const std::string& transport) {
        size_t count = 0;
        for (const sim::RequestRecord& record : requests()) {
            count += record.transport == transport ? 1 : 0;
        }
        return count;
    }

private:
    fs::path folder_;
};

// sas0's first disk (disk0) with its description changed.
json changedDisk0(const std::function<void(json&)>& change) {
    json storage = describedStorage();
    // adapters[0] is sas0 and targets[0] is disk0, as built in describedStorage().
    change(storage["adapters"][0]["targets"][0]);
    return storage;
}

TEST_F(DiskMachine, AnAdaptersDisksAreListedInOrderWithTheirAddresses) {
    // tape0 has no disk object and is left out, so exactly four addresses come back, in target
    // order.
    const std::vector<DeviceAddress> disks = scan(adapterAddress(kSasId));
    ASSERT_EQ(disks.size(), 4u);

    const DeviceAddress& disk0 = disks[0];
    EXPECT_EQ(disk0[FieldBaseId].substr(0, 27), "SCSI\\DISK&VEN_SIMVEND&PROD_");
    EXPECT_EQ(disk0[FieldNodePath].substr(0, 4), "\\\\?\\");
    EXPECT_NE(disk0[FieldNodePath].find("{53f56307-b6bf-11d0-94f2-00a0c91efb8b}"), std::string::npos);
    // Every field outside this list must be left empty. A new field the scan starts writing has to
    // be added here.
    for (size_t field = 0; field < DeviceAddressFieldCount; ++field) {
        static const std::vector<size_t> written = {FieldBaseId,     FieldNodePath,  FieldSerialNumber,
                                                    FieldPhysicalDrivePath, FieldUniqueId, FieldDeviceNumber,
                                                    FieldProtocol,   FieldBusType,   FieldModel, FieldInUse};
        if (std::find(written.begin(), written.end(), field) == written.end()) {
            EXPECT_EQ(disk0[field], "") << "field " << field;
        }
    }
    // The protocol is "5" and the in-use state "UNKNOWN". This is asserted only for disk0.
    EXPECT_EQ(disk0[FieldProtocol], "5");
    EXPECT_EQ(disk0[FieldInUse], "UNKNOWN");

    struct Expected {
        const char* number;
        const char* busType;
        const char* model;
        const char* serial;
        const char* uniqueId;
    };
    const Expected expected[] = {
        {"0", "SCSI", "SIMVEND SIMDISK 1200", "S1MD0000001", "500605B000000001"},  // the port NAA after the device's
        {"1", "ATA", "DISK 01", "ATA-disk1", ""},  // no vendor text
        {"2", "OTHER", "SIMVEND USB STICK", "U1", "naa.5000C5001234ABCE"},
        {"3", "SCSI", "ATA     DISK 01", "S3", "0025385A71B01234"},
    };
    // Entry i of expected belongs to the i-th scanned disk. The device number also fixes the
    // expected PhysicalDrive path.
    for (size_t i = 0; i < disks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(disks[i][FieldDeviceNumber], expected[i].number);
        EXPECT_EQ(disks[i][FieldPhysicalDrivePath], std::string("\\\\.\\PhysicalDrive") + expected[i].number);
        EXPECT_EQ(disks[i][FieldBusType], expected[i].busType);
        EXPECT_EQ(disks[i][FieldModel], expected[i].model);
        EXPECT_EQ(disks[i][FieldSerialNumber], expected[i].serial);
        // disk1's unique id is not compared.
        if (i != 1) {
            EXPECT_EQ(disks[i][FieldUniqueId], expected[i].uniqueId);
        }
    }
}

TEST_F(DiskMachine, AdaptersWithoutDisksGiveNone) {
    // An adapter with no targets, an instance id the machine lacks, and an address with no fields
    // all give an empty list.
    EXPECT_TRUE(scan(adapterAddress(kEmptyId)).empty());
    EXPECT_TRUE(scan(adapterAddress("PCI\\VEN_E0A2&DEV_0D20\\NOT&THERE")).empty());
    EXPECT_TRUE(scan(address({})).empty());
}

TEST_F(DiskMachine, OnlyTheIdeChannelTheAdapterNamesLeadsToDisks) {
    struct Case {
        const char* channel;
        std::vector<std::string> models;
    };
    // The channel text must name the channel exactly. "Channel 2" and an empty channel match no
    // IDE adapter.
    const Case cases[] = {
        {"Channel 1", {"CHANNEL 1 DISK"}},
        {"Channel 0", {"CHANNEL 0 DISK"}},
        {"Channel 2", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> models;
        for (const DeviceAddress& disk : scan(adapterAddress(kIdeId, c.channel))) {
            models.push_back(disk[FieldModel]);
        }
        EXPECT_EQ(models, c.models) << c.channel;
    }
}

TEST_F(DiskMachine, AChildWithAShortIdIsExaminedAsADisk) {
    const std::vector<DeviceAddress> disks = scan(adapterAddress(kShortAdapterId));
    ASSERT_EQ(disks.size(), 1u);
    // The disk's base id has only five characters and is still taken as a disk. Its node path is
    // the interface object, not PhysicalDrive7.
    EXPECT_EQ(disks[0][FieldBaseId].size(), 5u);
    EXPECT_EQ(disks[0][FieldNodePath], kShortDiskInterface);
    EXPECT_EQ(disks[0][FieldDeviceNumber], "7");
}

TEST_F(DiskMachine, ADisksInterfaceIsFoundByItsIdInAnyCase) {
    const std::vector<DeviceAddress> disks = scan(adapterAddress(kSasId));
    ASSERT_FALSE(disks.empty());
    std::string lower = disks[0][FieldBaseId];
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    // Lowering must change the id, or the lookup below would not test case at all.
    ASSERT_NE(lower, disks[0][FieldBaseId]);

    const DiskInterfaces interfaces;
    std::string path;
    // Find matches the base id without regard to case and writes the interface path.
    EXPECT_TRUE(interfaces.Find(lower, path));
    EXPECT_EQ(path, disks[0][FieldNodePath]);
    // A failed Find returns false and leaves path as the previous call set it.
    EXPECT_FALSE(interfaces.Find("SCSI\\DISK&VEN_NONE", path));
    EXPECT_EQ(path, disks[0][FieldNodePath]);
}

// READ CAPACITY (16) data `fewer` bytes short of its 32.
sim::FaultAction shortAnswer(uint32_t fewer) {
    sim::FaultAction action;
    action.kind = sim::FaultAction::Kind::ShortAnswer;
    action.bytes = fewer;
    return action;
}

TEST_F(DiskMachine, GeometryFromWindowsThenTheDisksCapacity) {
    sim::FaultAction check;
    check.kind = sim::FaultAction::Kind::CheckCondition;
    // A CHECK CONDITION carrying hardware-error sense 0x44 must act like a failed read. The flags
    // fall back to 0x003F and the Windows values stay.
    check.sense = hardwareError(0x44);
    struct Case {
        const char* name;
        int drive;
        std::optional<sim::FaultAction> readCapacityFault;
        uint16_t flags;
        uint64_t blockCount;
        uint64_t physicalBlockSize;
    };
    // When READ CAPACITY answers, the flags are 0x01FF, which is 0x003F plus bits 0x01C0. Block
    // count and physical size come from Windows either way.
    const Case cases[] = {
        {"read capacity answers", 0, std::nullopt, 0x01FF, 1953525168, 4096},
        {"read capacity fails", 0, systemError(ERROR_IO_DEVICE), 0x003F, 1953525168, 4096},
        {"check condition keeps the Windows values", 0, check, 0x003F, 1953525168, 4096},
        {"no alignment above the logical size", 2, systemError(ERROR_IO_DEVICE), 0x003F, 2097152, 512},
        {"12 bytes of capacity data count", 0, shortAnswer(20), 0x01FF, 1953525168, 4096},
        {"11 bytes do not", 2, shortAnswer(21), 0x003F, 2097152, 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plat::test::faults().clear();
        if (c.readCapacityFault) {
            sim::FaultMatch match;
            // Opcode 0x9E carries READ CAPACITY (16). Only that command is faulted.
            match.opcode = 0x9E;
            inject(match, *c.readCapacityFault);
        }
        DiskGeometry geometry;
        EXPECT_TRUE(ReadDiskGeometry(drive(c.drive), geometry));
        EXPECT_EQ(geometry.flags, c.flags);
        EXPECT_EQ(geometry.blockCount, c.blockCount);
        EXPECT_EQ(geometry.blockSize, 512u);
        EXPECT_EQ(geometry.physicalBlockSize, c.physicalBlockSize);
        EXPECT_EQ(geometry.heads, 255u);
        EXPECT_EQ(geometry.sectors, 63u);
    }
    // Drive 8 does not exist. The read still returns true but clears the flags, even from 0xFFFF.
    DiskGeometry none;
    none.flags = 0xFFFF;
    EXPECT_TRUE(ReadDiskGeometry(drive(8), none));
    EXPECT_EQ(none.flags, 0);
}

// Without Windows' alignment property, the physical block size is the
// logical one unless READ CAPACITY (16) gives logical blocks per physical
// block: disk0's exponent 3 makes 4096.
TEST_F(DiskMachine, ThePhysicalBlockSizeFollowsReadCapacitysExponent) {
    struct Case {
        const char* name;
        bool readCapacityFails;
        uint16_t flags;
        uint64_t physicalBlockSize;
    };
    const Case cases[] = {
        {"exponent 3", false, 0x01FF, 4096},
        {"no capacity data", true, 0x003F, 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plat::test::faults().clear();
        sim::FaultMatch alignment;
        // The alignment property request fails, so the physical size must come from READ CAPACITY:
        // 512 << 3 = 4096. With no capacity data it is the 512-byte logical size.
        alignment.command = "PROPERTY 6 QUERY 0";
        inject(alignment, systemError(ERROR_NOT_SUPPORTED));
        if (c.readCapacityFails) {
            sim::FaultMatch match;
            match.opcode = 0x9E;
            inject(match, systemError(ERROR_IO_DEVICE));
        }
        DiskGeometry geometry;
        EXPECT_TRUE(ReadDiskGeometry(drive(0), geometry));
        EXPECT_EQ(geometry.flags, c.flags);
        EXPECT_EQ(geometry.blockSize, 512u);
        EXPECT_EQ(geometry.physicalBlockSize, c.physicalBlockSize);
    }
}

// One line per record: style, number, offset+size in blocks, [partition id|type id], then the
// comma-joined mount paths.
std::vector<std::string> describe(const Common::list<DiskExtentInfo>& records) {
    std::vector<std::string> texts;
    for (const DiskExtentInfo& r : records) {
        texts.push_back(r.partitionStyle + " " + std::to_string(r.number) + " " + std::to_string(r.offset) + "+" +
                        std::to_string(r.size) + " [" + r.partitionGuid + "|" + r.partitionTypeGuid + "] " +
                        r.mountPoint);
    }
    return texts;
}

TEST_F(DiskMachine, PartitionsWithTheMountPathsOfTheirVolumes) {
    // kBasicData as the records show it, with the first three groups byte-reversed. EBD0A0A2
    // becomes A2A0D0EB, B9E5 becomes E5B9 and 4433 becomes 3344, and the rest is unchanged.
    const std::string basicData = "A2A0D0EBE5B9334487C068B6B72699C7";
    struct Case {
        int drive;
        std::vector<std::string> records;
    };
    // Only disk0's basic-data partitions are listed. Partition 2 at 17 MiB for 500 MiB reads
    // 34816+1024000, and partition 3 at 517 MiB reads 1058816+819200. The partition id's groups
    // are byte-reversed like the type.
    const Case cases[] = {
        {0,
         {"GPT 2 34816+1024000 [3A0C1D5E010000000000000000000002|" + basicData + "] C:\\,C:\\Mount\\System\\",
          "GPT 3 1058816+819200 [3A0C1D5E010000000000000000000003|" + basicData + "] "}},
        // An MBR layout comes in fours: the two unused entries have no length.
        {1, {"MBR 1 2048+204800 [|] D:\\", "MBR 2 206848+102400 [|] C:\\Spare\\"}},
        {2, {}},
    };
    for (const Case& c : cases) {
        Common::list<DiskExtentInfo> records;
        EXPECT_EQ(ReadPartitionTable(drive(c.drive), records), c.records.size()) << c.drive;
        EXPECT_EQ(describe(records), c.records) << c.drive;
    }
}

TEST_F(DiskMachine, TheLayoutIsAskedAgainWithRoomForFourMoreEntries) {
    Common::list<DiskExtentInfo> records;
    // disk3's ten partitions need a third layout request. 624 bytes hold four entries, and each
    // step adds 576, room for four more.
    EXPECT_EQ(ReadPartitionTable(drive(3), records), 10u);
    ASSERT_EQ(records.size(), 10u);
    const std::vector<std::string> texts = describe(records);
    EXPECT_EQ(texts[0].substr(texts[0].find(']')), "] C:\\Spare\\") << "the volume spanning two disks";
    EXPECT_EQ(texts[1].substr(texts[1].find(']')), "] ") << "a volume without paths";
    std::vector<uint32_t> sizes;
    for (const sim::RequestRecord& record : requests()) {
        if (record.transport == "DISK_GET_DRIVE_LAYOUT_EX") {
            sizes.push_back(record.outputLength);
        }
    }
    // The three output lengths show the growth: 624, then 1200, then 1776.
    EXPECT_EQ(sizes, (std::vector<uint32_t>{624, 1200, 1776}));
}

TEST_F(DiskMachine, ALayoutThatNeverFitsGivesNoRecordsAfterTheLastSizeAllowed) {
    sim::FaultMatch match;
    match.transport = "DISK_GET_DRIVE_LAYOUT_EX";
    inject(match, systemError(ERROR_INSUFFICIENT_BUFFER));
    Common::list<DiskExtentInfo> records;
    // Every layout request fails with insufficient buffer, so nothing is recorded. The sizes run
    // 624 + 576*k for k up to 112 (65136), which makes 113 requests.
    EXPECT_EQ(ReadPartitionTable(drive(0), records), 0u);
    EXPECT_EQ(records.size(), 0u);
    // 624, 1200, ... 65136: the next size would pass 65536 bytes.
    EXPECT_EQ(logged("DISK_GET_DRIVE_LAYOUT_EX"), 113u);
}

TEST_F(DiskMachine, VolumesAreWalkedOnceUntilTheNextScan) {
    Common::list<DiskExtentInfo> records;
    // The first read walks every volume's extents and fills the cache.
    ReadPartitionTable(drive(0), records);
    const size_t walked = logged("VOLUME_GET_VOLUME_DISK_EXTENTS");
    EXPECT_GT(walked, 0u);
    // Disks 0 and 1 are both in the cache after one walk, so these reads add no extent requests.
    ReadPartitionTable(drive(1), records);
    ReadPartitionTable(drive(0), records);
    EXPECT_EQ(logged("VOLUME_GET_VOLUME_DISK_EXTENTS"), walked) << "disks 0 and 1 are known";
    ReadPartitionTable(drive(2), records);
    EXPECT_EQ(logged("VOLUME_GET_VOLUME_DISK_EXTENTS"), walked) << "no volume lies on disk 2: nothing to ask again";
    // The spanned volume's extents are asked for again with room for both.
    std::vector<uint32_t> sizes;
    for (const sim::RequestRecord& record : requests()) {
        // kSpare's requests. The first, 32 bytes (4 + 28), has room for one extent. Because the
        // volume spans two disks it is asked again with 60 (4 + 2*28).
        if (record.transport == "VOLUME_GET_VOLUME_DISK_EXTENTS" && record.object.find("-3000") != std::string::npos) {
            sizes.push_back(record.outputLength);
        }
    }
    EXPECT_EQ(sizes, (std::vector<uint32_t>{32, 60}));
    // Any adapter scan, even one that finds no disks, empties the mount point cache. The next
    // partition read walks all volumes again.
    scan(adapterAddress(kEmptyId));
    EXPECT_EQ(GetVolumeMountPointCache().size(), 0u);
    ReadPartitionTable(drive(2), records);
    EXPECT_EQ(logged("VOLUME_GET_VOLUME_DISK_EXTENTS"), 2 * walked) << "a scan empties the cache";
}

// A volume may claim more extents than it has; past 65536 the read is not
// asked again (20,000,000 would take 560 MB) and the volume has no paths.
TEST_F(DiskMachine, AVolumeClaimingTooManyExtentsIsPassedOver) {
    // disk0's volume reports far more extents than it has. The read should stop at one request and
    // leave disk0's partitions without paths.
    load(changedDisk0([](json& disk) { disk["replyFlaws"] = {"extentCountInflated"}; }));
    Common::list<DiskExtentInfo> records;
    ASSERT_EQ(ReadPartitionTable(drive(0), records), 2u);
    for (const DiskExtentInfo& record : records) {
        EXPECT_EQ(record.mountPoint, "") << record.number;
    }
    std::vector<uint32_t> sizes;
    for (const sim::RequestRecord& record : requests()) {
        if (record.transport == "VOLUME_GET_VOLUME_DISK_EXTENTS" && record.object.find("-1000") != std::string::npos) {
            sizes.push_back(record.outputLength);
        }
    }
    // Only the first 32-byte request is made for the system volume. No larger retry follows.
    EXPECT_EQ(sizes, (std::vector<uint32_t>{32}));
    // The other disks' volumes are still read.
    records.clear();
    ReadPartitionTable(drive(1), records);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records.begin()->mountPoint, "D:\\");
}

TEST_F(DiskMachine, HostileDevicePropertyRepliesStayInsideTheirBuffers) {
    struct Case {
        const char* name;
        std::function<void(json&)> change;
        std::string model;
        std::string serial;
        std::string uniqueId;
    };
    // Each case corrupts one part of disk0's device replies. The expected values show which texts
    // are kept and that the port NAA still comes from the identifier list.
    const Case cases[] = {
        {"an identifier list whose last entry leads past the reply",
         [](json& disk) { disk["replyFlaws"] = {"identifierPastEnd"}; }, "SIMVEND SIMDISK 1200", "S1MD0000001",
         "500605B000000001"},
        {"text offsets past the reply", [](json& disk) { disk["replyFlaws"] = {"textOffsetsPastEnd"}; }, "", "",
         "500605B000000001"},
        {"texts without NUL run on to the reply's end",
         [](json& disk) {
             disk["replyFlaws"] = {"textsWithoutNul"};
             disk["identity"]["serial"] = "S1MD0000001";
         },
         "SIMVEND SIMDISK 1200    A100S1MD0000001SIMDISK 1200    A100S1MD0000001", "S1MD0000001",
         "500605B000000001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case reloads the machine from the changed description, which also clears the faults
        // and the mount cache.
        load(changedDisk0(c.change));
        const std::vector<DeviceAddress> disks = scan(adapterAddress(kSasId));
        ASSERT_EQ(disks.size(), 4u);
        EXPECT_EQ(disks[0][FieldModel], c.model);
        EXPECT_EQ(disks[0][FieldSerialNumber], c.serial);
        EXPECT_EQ(disks[0][FieldUniqueId], c.uniqueId);
    }
}

TEST_F(DiskMachine, WithoutAnIdentifierListTheDeviceIdentificationPageNamesTheDisk) {
    sim::FaultMatch match;
    match.command = "PROPERTY 2 QUERY 0";
    // The identifier list request fails for every disk, so the unique id must come from INQUIRY
    // page 0x83. For disk0 that is its device NAA, not the port NAA.
    inject(match, systemError(ERROR_NOT_SUPPORTED));
    const std::vector<DeviceAddress> disks = scan(adapterAddress(kSasId));
    ASSERT_EQ(disks.size(), 4u);
    EXPECT_EQ(disks[0][FieldUniqueId], "5000C5001234ABCD");
    std::vector<std::vector<uint8_t>> inquiries;
    for (const sim::RequestRecord& record : requests()) {
        if (record.transport == "SCSI_PASS_THROUGH_DIRECT") {
            inquiries.push_back(record.cdb);
            EXPECT_EQ(record.transferLength, 1024u);
            EXPECT_EQ(record.timeoutSeconds, 1u);
        }
    }
    // Each disk gets one INQUIRY with EVPD set for page 0x83 and an allocation length of 0x0400
    // (1024), the same as the transfer length checked above.
    EXPECT_EQ(inquiries, std::vector<std::vector<uint8_t>>(4, {0x12, 0x01, 0x83, 0x04, 0x00, 0x00}));
}

// A disk whose node does not open or that does not answer a read, its
// identifier's included (from the list or else from the page), or that
// returns less than a reply gives (a short answer), leaves the scan
// incomplete: the scan says so, so that no caller keeps its list.
TEST_F(DiskMachine, ADiskNotReadWholeLeavesTheScanIncomplete) {
    const sim::FaultAction failed = systemError(ERROR_IO_DEVICE);
    // A fault that cuts a reply by `bytes`, applied to disk0's request of the named command.
    auto cut = [](uint32_t bytes) {
        sim::FaultAction action;
        action.kind = sim::FaultAction::Kind::ShortAnswer;
        action.bytes = bytes;
        return action;
    };
    struct Case {
        const char* what;
        bool openFails;
        std::vector<std::pair<const char*, sim::FaultAction>> faults;  // on disk0's requests of those names
        std::vector<std::string> numbers;                              // the disks listed
        std::string uniqueId;                                          // disk0's, when listed
        bool complete;
    };
    // A disk drops out when its node, its device number or its device property fails. An
    // identifier list failure falls back to the page. Any fault leaves the scan incomplete, even
    // when disk0 is still listed.
    const Case cases[] = {
        {"every read answered", false, {}, {"0", "1", "2", "3"}, "500605B000000001", true},
        {"the node", true, {}, {"1", "2", "3"}, "", false},
        {"the device number", false, {{"DEVICE NUMBER", failed}}, {"1", "2", "3"}, "", false},
        {"the device property", false, {{"PROPERTY 0 QUERY 0", failed}}, {"1", "2", "3"}, "", false},
        {"the identifier list, the page answering", false, {{"PROPERTY 2 QUERY 0", failed}}, {"0", "1", "2", "3"},
         "5000C5001234ABCD", true},
        {"the identifier list and the page", false, {{"PROPERTY 2 QUERY 0", failed}, {"INQUIRY", failed}},
         {"0", "1", "2", "3"}, "", false},
        {"the device number short of its partition number", false, {{"DEVICE NUMBER", cut(4)}},
         {"0", "1", "2", "3"}, "500605B000000001", false},
        // A reply cut short names nothing: an identifier list gives way to
        // the page, a device property reply lists no disk, a page no id.
        {"the identifier list one byte short", false, {{"PROPERTY 2 QUERY 0", cut(1)}}, {"0", "1", "2", "3"},
         "5000C5001234ABCD", false},
        {"the identifier list short of its identifier's last bytes", false, {{"PROPERTY 2 QUERY 0", cut(4)}},
         {"0", "1", "2", "3"}, "5000C5001234ABCD", false},
        {"the identifier list and the page cut short", false, {{"PROPERTY 2 QUERY 0", cut(3)}, {"INQUIRY", cut(3)}},
         {"0", "1", "2", "3"}, "", false},
        {"the device property short of its last byte", false, {{"PROPERTY 0 QUERY 0", cut(1)}}, {"1", "2", "3"},
         "", false},
        {"the device property three bytes short", false, {{"PROPERTY 0 QUERY 0", cut(3)}}, {"1", "2", "3"}, "",
         false},
        {"the identifier list failing, the page one byte short", false,
         {{"PROPERTY 2 QUERY 0", failed}, {"INQUIRY", cut(1)}}, {"0", "1", "2", "3"}, "", false},
        {"the identifier list failing, the page short", false, {{"PROPERTY 2 QUERY 0", failed}, {"INQUIRY", cut(4)}},
         {"0", "1", "2", "3"}, "", false},
    };
    // disk0's node path is taken from a clean scan before any fault, so the open fault can match
    // it.
    const std::string disk0Node = scan(adapterAddress(kSasId)).at(0)[FieldNodePath];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plat::test::faults().clear();
        // The log is cleared for each case so the check below sees only this case's faulted
        // requests.
        plat::test::requestLog().clear();
        if (c.openFails) {
            sim::FaultMatch match;
            match.object = disk0Node;
            sim::FaultAction action;
            action.kind = sim::FaultAction::Kind::OpenError;
            action.error = ERROR_FILE_NOT_FOUND;
            inject(match, action);
        }
        // Faults match disk0's target only, so disks 1 to 3 are always read whole.
        for (const auto& [command, action] : c.faults) {
            sim::FaultMatch match;
            match.target = "disk0";
            match.command = command;
            inject(match, action);
        }
        Common::list<std::string> disks;
        const DiscoveryCount found = ScanAdapterDisks(adapterAddress(kSasId), disks);
        EXPECT_EQ(found.complete, c.complete);
        std::vector<std::string> numbers;
        for (const std::string& text : disks) {
            DeviceAddress disk;
            ParseDeviceAddress(text, disk);
            numbers.push_back(disk[FieldDeviceNumber]);
            if (disk[FieldDeviceNumber] == "0") {
                EXPECT_EQ(disk[FieldUniqueId], c.uniqueId);
            }
        }
        EXPECT_EQ(numbers, c.numbers);
        EXPECT_EQ(found.found, static_cast<int>(c.numbers.size()));
        // Each fault must have acted on at least one logged request, or the case would pass
        // without testing anything.
        for (const auto& [command, action] : c.faults) {
            const auto log = requests();
            EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&, command = command](const sim::RequestRecord& r) {
                return r.command == command && !r.fault.empty();
            })) << command << " acted";
        }
    }
}

using SampleMachineDisks = ExampleMachine;

TEST_F(SampleMachineDisks, EachAdaptersDisksAndTheirVolumesAreListed) {
    // The example machine's fixture does not clear the mount cache, so it is cleared here to walk
    // fresh.
    GetVolumeMountPointCache().clear();
    Common::list<std::string> raid, csmi, nvme, other;
    StorageAdapterIterator::IteratorDiscoveryPredicate predicate;
    // The adapters are sorted into four lists: raid, csmi, nvme and other. The expected lines
    // follow that list order, then the order within each list.
    ASSERT_GT(ScanStorageAdapters(raid, csmi, nvme, other, predicate).found, 0);

    // One line per disk: its adapter's service, its path, bus type and model,
    // then each partition with its mount paths.
    std::vector<std::string> found;
    // For each adapter, its disks are listed in turn, then each disk's partitions with their mount
    // paths.
    for (const Common::list<std::string>* list : {&raid, &csmi, &nvme, &other}) {
        for (const std::string& adapterText : *list) {
            DeviceAddress adapter;
            ParseDeviceAddress(adapterText, adapter);
            Common::list<std::string> disks;
            // Every disk of the sample machine is read whole.
            EXPECT_TRUE(ScanAdapterDisks(adapterText, disks).complete) << adapter[FieldDriverService];
            for (const std::string& diskText : disks) {
                DeviceAddress disk;
                ParseDeviceAddress(diskText, disk);
                Common::list<DiskExtentInfo> records;
                ReadPartitionTable(diskText, records);
                std::string line = adapter[FieldDriverService] + ": " + disk[FieldPhysicalDrivePath] + " " +
                                   disk[FieldBusType] + " \"" + disk[FieldModel] + "\"";
                for (const DiskExtentInfo& record : records) {
                    line += " " + record.partitionStyle + std::to_string(record.number) + "=" + record.mountPoint;
                }
                found.push_back(line);
            }
        }
    }
    // A disk with no partition records ends after its quoted model. "GPT3=" is a partition whose
    // volume has no path.
    EXPECT_EQ(found, (std::vector<std::string>{
                         "XQCISSS3: \\\\.\\PhysicalDrive1 RAID \"SIMRAID LOGICAL VOLUME\" MBR1=D:\\",
                         "STORNVME: \\\\.\\PhysicalDrive4 NVME \"NVMe    SIMNVME 960\"",
                         "STORNVME: \\\\.\\PhysicalDrive5 NVME \"NVMe    SIMNVME 960\"",
                         "PLAINSAS: \\\\.\\PhysicalDrive0 SCSI \"SIMVEND SIMDISK 1200\" GPT2=C:\\ GPT3=",
                         "PLAINSAS: \\\\.\\PhysicalDrive12 SCSI \"XQ      XQSIM0300\"",
                         "BASICSAS: \\\\.\\PhysicalDrive6 SCSI \"SIMVEND SIMDISK 2400\"",
                         "STORAHCI: \\\\.\\PhysicalDrive2 ATA \"SIMATA HDD 2TB\"",
                         "STORAHCI: \\\\.\\PhysicalDrive11 ATA \"XQSIM0960\"",
                         "ATAPI: \\\\.\\PhysicalDrive3 ATA \"SIMATA HDD 500GB\"",
                     }));
}

}  // namespace

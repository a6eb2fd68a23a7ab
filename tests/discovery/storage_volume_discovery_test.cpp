// Storage volume and disk extent discovery through the real transports: the
// disks Windows shows below a simulated machine's adapters become storage
// volumes (keys, bus types, geometry) and their partitions disk extents
// (numbers, offsets, GUIDs, mount points or "Offline").

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "adapter_machine.h"
#include "platform/testing.h"
#include "sim/faults.h"
#include "support/sample_machine.h"
#include "velk/operations/RegisterOperations.h"
#include "velk/operations/discover/DiscoverDiskExtent.h"
#include "velk/operations/discover/DiscoverStorageVolume.h"
#include "velk/operations/discover/StorageVolumeFields.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/schema/StorageVolume.h"
#include "velk/system/CommandCache.h"
#include "velk/system/DeviceAddress.h"
#include "velk/system/VolumeMountPoints.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using discoverytest::Attributes;
using discoverytest::ChildrenOfType;
using discoverytest::DevicePtr;
using discoverytest::ExpectAttributes;

// Partition offsets and lengths below are whole multiples of this byte count; discovery reports
// them in 512-byte units, so 1 MiB becomes 2048 in the expected extent lines.
constexpr uint64_t kMiB = 1 << 20;
// The three volume names differ only in their last group. kSystem is disk0's second partition and
// drive C, kData is disk1's first partition, and kQuiet is disk1's second partition, which has no
// mount point.
const char* const kSystem = "\\\\?\\Volume{5e1d0c3a-0000-0000-0000-100000000000}\\";
const char* const kData = "\\\\?\\Volume{5e1d0c3a-0000-0000-0000-200000000000}\\";
const char* const kQuiet = "\\\\?\\Volume{5e1d0c3a-0000-0000-0000-300000000000}\\";
// Partition type of disk0's first partition; the extent test expects a partition of this type to
// get no extent.
const char* const kReserved = "{E3C9E316-0B5C-4DB8-817D-F92DF00215AE}";
// Partition type of every other GPT partition; its extents report it in the stored form that
// follows.
const char* const kBasicData = "{EBD0A0A2-B9E5-4433-87C0-68B6B72699C7}";
// The basic-data type GUID and partition ids as the disk stores them.
const char* const kBasicDataStored = "A2A0D0EBE5B9334487C068B6B72699C7";

// Builds the access name a disk's volume is keyed by in Volumes(): "\\.\PhysicalDrive" plus the
// number, for example "\\.\PhysicalDrive3" for 3.
std::string Drive(int number)
{
    return "\\\\.\\PhysicalDrive" + std::to_string(number);
}

// Describes one GPT partition with an id unique per partition number. Offset and length are in
// bytes.
json GptPartition(int number, uint64_t offset, uint64_t length, const char* type)
{
    // The id is 25 fixed characters, 12 digits and a closing brace: 38 characters plus the
    // terminator fits in 40.
    char id[40];
    // The number is zero-padded to twelve digits, so partition 2 gets an id ending in
    // "-000000000002}".
    std::snprintf(id, sizeof id, "{5e1d0c3a-0001-0000-0000-%012d}", number);
    return {{"number", number}, {"offset", offset}, {"length", length}, {"type", type}, {"id", id}};
}

// Describes a SCSI disk at path 0, LUN 0 of the given target, shown to Windows as
// PhysicalDrive<drive>. The optional NAA name becomes the volume's unique identifier and key.
json ScsiDisk(const std::string& name, int target, int drive, const std::string& serial, const std::string& naa = "")
{
    json identity = {{"vendor", "SIMVEND"}, {"product", "SIMDISK " + name}, {"revision", "A100"}, {"serial", serial}};
    // Without an NAA name the identity has no "naa" field at all, so the volume key falls back to
    // the serial number or to the checksum.
    if (!naa.empty()) {
        identity["naa"] = naa;
    }
    // The volume model is the vendor and product joined by a space, for example "SIMVEND SIMDISK
    // disk0".
    return {{"name", name},
            {"address", {{"path", 0}, {"target", target}, {"lun", 0}}},
            {"kind", "scsiDisk"},
            {"identity", identity},
            {"objects", {Drive(drive)}}};
}

// Describes a host bus adapter. AdapterWithDevice() finds it by vendor and device id concatenated,
// so device "0D20" is looked up as "E0A20D20".
json GenericAdapter(const std::string& name, const std::string& device, json targets)
{
    return {{"name", name},
            {"pci", {{"vendor", "E0A2"}, {"device", device}, {"subsystemVendor", "E0B2"}, {"subsystem", "0021"}}},
            {"service", "plainsas"},
            {"targets", std::move(targets)}};
}

// sas0: disk0 (at bus 1, NAA name, GPT: a reserved partition, C:'s volume also
// mounted in a folder, a partition without a volume, 4096-byte physical
// sectors), disk1 (ATA, MBR: a volume mounted in a folder and one mounted
// nowhere), disk2 (no NAA name, a blank serial number, no partitions),
// disk3 (a serial number with blanks around it).
// mix0: one disk per bus type of the device property.
const std::vector<std::pair<std::string, std::string>> kBusTypes = {
    {"sas", ATTR_VALUE_VOLUME_BUS_TYPE_SCSI},  {"scsi", ATTR_VALUE_VOLUME_BUS_TYPE_SCSI},
    {"sata", ATTR_VALUE_VOLUME_BUS_TYPE_ATA},  {"ata", ATTR_VALUE_VOLUME_BUS_TYPE_ATA},
    {"raid", ATTR_VALUE_VOLUME_BUS_TYPE_RAID}, {"nvme", ATTR_VALUE_VOLUME_BUS_TYPE_NVME},
    {"usb", ATTR_VALUE_VOLUME_BUS_TYPE_OTHER}, {"atapi", ATTR_VALUE_VOLUME_BUS_TYPE_OTHER},
};
// The mix0 disks use PhysicalDrive10 and up, so their access names never clash with sas0's drives
// 0 to 3.
constexpr int kFirstMixDrive = 10;

// Builds the "storage" part of the simulated machine: adapter sas0 with disk0 to disk3 and adapter
// mix0 with one disk per kBusTypes entry.
json DescribedStorage()
{
    // disk0 is the only disk with an NAA name, so it is the only volume keyed by its identifier.
    json disk0 = ScsiDisk("disk0", 1, 0, "S1MD0000001", "5000C5001234ABCD");
    // Moving disk0 to path 1 is what makes its volume's bus id "1" in
    // GeometryIsWhatTheDiskAnswers; target 1 gives the target id.
    disk0["address"]["path"] = 1;
    // This block count is what the volume reports as useable blocks, and the cylinder count is
    // derived from it.
    disk0["blocks"] = 1953525168;
    disk0["physicalBlockLength"] = 4096;
    // Partitions 1 to 3 lie back to back: 1 MiB + 16 MiB = 17 MiB, and 17 MiB + 500 MiB = 517 MiB.
    json gpt = json::array({GptPartition(1, kMiB, 16 * kMiB, kReserved), GptPartition(2, 17 * kMiB, 500 * kMiB, kBasicData),
                            GptPartition(3, 517 * kMiB, 400 * kMiB, kBasicData)});
    // Only partition 2 gets a volume; partition 3 has none and is expected as an "Offline" extent.
    gpt[1]["volume"] = kSystem;
    // This folder mount point comes after "C:\" from the drive list, giving the extent's mount
    // point "C:\,C:\Mount\System\".
    gpt[1]["mountPoints"] = {"C:\\Mount\\System\\"};
    disk0["layout"] = {{"style", "gpt"}, {"diskId", "{5e1d0c3a-0d15-0000-0000-000000000001}"}, {"partitions", gpt}};

    // An ATA disk carries its identity in "ata" and has no NAA name, so its volume is keyed "VSN_"
    // plus its serial number.
    json disk1 = {{"name", "disk1"},
                  {"address", {{"path", 0}, {"target", 2}, {"lun", 0}}},
                  {"kind", "ataDisk"},
                  {"ata", {{"model", "SIMATA DISK 1"}, {"serial", "ATA-DISK-1"}, {"firmware", "01.01A01"}, {"sectors", 4194304}}},
                  {"objects", {Drive(1)}}};
    // An MBR layout gives extents without partition GUID or type GUID, shown as "-" by Extents().
    disk1["layout"] = {
        {"style", "mbr"},
        {"signature", "5E1D0C3A"},
        {"partitions", json::array({{{"number", 1}, {"offset", kMiB}, {"length", 100 * kMiB}, {"volume", kData},
                                     {"mountPoints", {"C:\\Data\\"}}},
                                    {{"number", 2}, {"offset", 101 * kMiB}, {"length", 50 * kMiB}, {"volume", kQuiet}}})}};

    // Each mix disk takes its index as target and serial suffix, and its bus type text from the
    // matching kBusTypes entry.
    json mix = json::array();
    for (std::size_t i = 0; i < kBusTypes.size(); ++i) {
        const int n = static_cast<int>(i);
        json disk = ScsiDisk("mix" + std::to_string(n), n, kFirstMixDrive + n, "MIX" + std::to_string(n));
        disk["busType"] = kBusTypes[i].first;
        mix.push_back(disk);
    }
    // disk2's blank serial "  " leads to the checksum key. disk3's " SER3  " is expected trimmed
    // to "SER3".
    return {{"adapters",
             json::array({GenericAdapter("sas0", "0D20",
                                         json::array({disk0, disk1, ScsiDisk("disk2", 3, 2, "  "),
                                                      ScsiDisk("disk3", 4, 3, " SER3  ")})),
                          GenericAdapter("mix0", "0D21", mix)})}};
}

// Each test gets its own simulated machine loaded from a JSON file and a fresh device tree rooted
// at root_.
class StorageVolumeDiscovery : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id in the folder name keeps test processes running at the same time from
        // sharing a folder.
        folder_ = fs::temp_directory_path() / ("ostrel-storage-volumes-" + std::to_string(::getpid()));
        fs::create_directories(folder_ / "C");
        // Drive C maps to the created "C" folder and to kSystem on disk 0; this supplies the "C:\"
        // mount point of disk0's second extent.
        const json machine = {{"drives", json::array({{{"letter", "C"}, {"folder", "C"}, {"volume", kSystem}, {"disk", 0}}})},
                              {"storage", DescribedStorage()}};
        std::ofstream(folder_ / "machine.json") << machine.dump(2);
        std::string error;
        // A machine that fails to load stops the test here, with the loader's error text.
        ASSERT_TRUE(plat::test::loadMachine((folder_ / "machine.json").string(), &error)) << error;
        // The command cache is turned off and the mount-point cache emptied, so that results of an
        // earlier test are not reused.
        Core::SysMod::SetCommandCacheEnabled(false);
        Core::SysMod::GetVolumeMountPointCache().clear();
        Operations::RegisterOperations();
    }
    void TearDown() override
    {
        plat::test::resetMachine();
        fs::remove_all(folder_);
    }

    // Runs every discovery over the whole tree. Running it again on the same root updates the
    // existing devices, as AnotherReenumerationKeepsTheSameVolumesAndExtents checks.
    void Reenumerate()
    {
        Core::Device::ReenumeratePredicate everything;
        root_->Reenumerate(everything);
    }

    // The host bus adapter with that PCI device id.
    DevicePtr AdapterWithDevice(const std::string& deviceIdHex)
    {
        for (const DevicePtr& adapter : ChildrenOfType(root_, ATTR_VALUE_TYPE_HBA)) {
            if (adapter->GetAttributeText(ATTR_NAME_DEVICE_ID_HEX) == deviceIdHex) {
                return adapter;
            }
        }
        // Returns an empty pointer after recording a failure, so callers must check the result
        // before using it.
        ADD_FAILURE() << "no adapter " << deviceIdHex;
        return DevicePtr();
    }

    // The adapter's storage volumes by access name.
    static std::map<std::string, DevicePtr> Volumes(const DevicePtr& adapter)
    {
        // A later volume with the same access name would replace an earlier one, so the map's size
        // also shows that the access names are distinct.
        std::map<std::string, DevicePtr> volumes;
        for (const DevicePtr& volume : ChildrenOfType(adapter, ATTR_VALUE_TYPE_STORAGE_VOLUME)) {
            volumes[volume->GetAttributeText(ATTR_NAME_DRIVE_ACCESS_NAME)] = volume;
        }
        return volumes;
    }

    // One line per extent: "id | offset+size | mount point | GUID | type GUID",
    // "-" for a GUID attribute the extent does not have.
    static std::vector<std::string> Extents(const DevicePtr& volume)
    {
        // Missing GUID attributes print as "-", while offset, size and mount point are read
        // whether present or not.
        const auto attribute = [](const DevicePtr& device, const char* name) {
            return device->HasAttribute(name) ? device->GetAttributeText(name) : std::string("-");
        };
        std::vector<std::string> lines;
        for (const DevicePtr& extent : ChildrenOfType(volume, ATTR_VALUE_TYPE_DISK_EXTENT)) {
            lines.push_back(extent->GetUniqueId() + " | " + extent->GetAttributeText(ATTR_NAME_DISK_EXTENT_OFFSET) +
                            "+" + extent->GetAttributeText(ATTR_NAME_DISK_EXTENT_SIZE) + " | " +
                            extent->GetAttributeText(ATTR_NAME_DISK_EXTENT_MOUNT_POINT) + " | " +
                            attribute(extent, ATTR_NAME_DISK_EXTENT_GUID) + " | " +
                            attribute(extent, ATTR_NAME_DISK_EXTENT_TYPE_GUID));
        }
        return lines;
    }

    // Adds a fault so the named simulated target answers the matching command with a system error.
    // An empty command together with an opcode matches by opcode, as the 0x9E cases do.
    static void FailCommand(const std::string& target, const std::string& command, std::optional<uint8_t> opcode = {})
    {
        sim::Fault fault;
        fault.match.target = target;
        fault.match.command = command;
        fault.match.opcode = opcode;
        fault.action.kind = sim::FaultAction::Kind::SystemError;
        fault.action.error = 1117;  // ERROR_IO_DEVICE
        plat::test::faults().add(fault);
    }

    // The tree root. GeometryIsWhatTheDiskAnswers replaces it per case to start from an empty
    // tree.
    DevicePtr root_ = (new Schema::ModRoot())->GetSharedThis();

private:
    fs::path folder_;
};

// Returns the zlib CRC-32 of the text as a decimal string, the form that follows "CHK_" in a
// volume key.
std::string Crc(const std::string& text)
{
    return std::to_string(crc32(0L, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
}

TEST(StorageVolumeOperations, AreTopDownDiscoveriesByTheirNames)
{
    Operations::DiscoverStorageVolume volumes;
    Operations::DiscoverDiskExtent extents;
    EXPECT_EQ(volumes.GetName(), "OPERATION_DISCOVER_STORAGE_VOLUMES");
    EXPECT_EQ(extents.GetName(), "OPERATION_DISCOVER_DISK_EXTENTS");
    // Both operations are checked through the Core::DeviceOperation interface.
    for (const Core::DeviceOperation* operation : {static_cast<Core::DeviceOperation*>(&volumes),
                                                   static_cast<Core::DeviceOperation*>(&extents)}) {
        EXPECT_EQ(operation->GetKind(), Core::DeviceOperation::KIND_DISCOVER);
        EXPECT_EQ(operation->GetRunMask(), 7);
    }
}

// Works out the key order: the NAA identifier if present, else "VSN_" plus the trimmed serial,
// else "CHK_" plus a checksum of the device address.
TEST_F(StorageVolumeDiscovery, EachDiskBecomesAVolumeKeyedByItsIdentifierSerialOrAddress)
{
    Reenumerate();
    const DevicePtr adapter = AdapterWithDevice("E0A20D20");
    ASSERT_TRUE(adapter);
    const std::map<std::string, DevicePtr> volumes = Volumes(adapter);
    ASSERT_EQ(volumes.size(), 4u);
    const std::string adapterId = adapter->GetUniqueId();

    // disk2 has neither an NAA name nor a non-blank serial, so its key depends on its device
    // address and is computed rather than written out.
    const auto& blank = static_cast<Schema::StorageVolume&>(*volumes.at(Drive(2)));
    const std::string checksumKey = "CHK_" + Crc(static_cast<const ConcreteSCSIDevice&>(blank).GetDeviceAddress());
    struct Case {
        int drive;
        std::string key;
        Attributes attributes;
    };
    const Case cases[] = {
        {0, "5000C5001234ABCD",
         {{ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER, "5000C5001234ABCD"},
          {ATTR_NAME_VOLUME_SERIAL_NUMBER, "S1MD0000001"},
          {ATTR_NAME_VOLUME_MODEL, "SIMVEND SIMDISK disk0"},
          {ATTR_NAME_VOLUME_BUS_TYPE, ATTR_VALUE_VOLUME_BUS_TYPE_SCSI}}},
        {1, "VSN_ATA-DISK-1",
         {{ATTR_NAME_VOLUME_SERIAL_NUMBER, "ATA-DISK-1"},
          {ATTR_NAME_VOLUME_MODEL, "SIMATA DISK 1"},
          {ATTR_NAME_VOLUME_BUS_TYPE, ATTR_VALUE_VOLUME_BUS_TYPE_ATA}}},
        {2, checksumKey, {{ATTR_NAME_VOLUME_MODEL, "SIMVEND SIMDISK disk2"}}},
        {3, "VSN_SER3", {{ATTR_NAME_VOLUME_SERIAL_NUMBER, "SER3"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drive);
        const DevicePtr& volume = volumes.at(Drive(c.drive));
        // Volume ids are the adapter's id, ",SV:" and the key, for example "<adapter>,SV:VSN_SER3"
        // for disk3.
        EXPECT_EQ(volume->GetUniqueId(), adapterId + ",SV:" + c.key);
        // The disk id is the PhysicalDrive number.
        EXPECT_EQ(volume->GetAttributeText(ATTR_NAME_VOLUME_DISK_ID), std::to_string(c.drive));
        // The disk list does not know whether a disk is in use.
        EXPECT_EQ(volume->GetAttributeText(ATTR_NAME_VOLUME_IN_USE), ATTR_VALUE_VOLUME_IN_USE_FALSE);
        // ExpectAttributes checks only the attributes listed per case, so a case without an
        // identifier is not checking for its absence here.
        ExpectAttributes(volume, c.attributes);
    }
    // A disk without identifier and serial number publishes both, empty.
    for (const char* name : {ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER, ATTR_NAME_VOLUME_SERIAL_NUMBER}) {
        EXPECT_TRUE(blank.HasAttribute(name)) << name;
        EXPECT_EQ(blank.GetAttributeText(name), "") << name;
    }
}

TEST_F(StorageVolumeDiscovery, AnotherReenumerationKeepsTheSameVolumesAndExtents)
{
    Reenumerate();
    const DevicePtr adapter = AdapterWithDevice("E0A20D20");
    ASSERT_TRUE(adapter);
    std::map<std::string, DevicePtr> first = Volumes(adapter);
    const std::vector<std::string> extents = Extents(first.at(Drive(0)));
    Reenumerate();
    std::map<std::string, DevicePtr> second = Volumes(adapter);
    ASSERT_EQ(second.size(), first.size());
    for (const auto& [name, volume] : first) {
        // Comparing raw pointers proves that the second enumeration kept the existing volume
        // objects instead of publishing new ones.
        EXPECT_EQ(second.at(name).get(), volume.get()) << name << ": the volume in the tree took the fresh data";
        EXPECT_EQ(second.at(name)->GetUniqueId(), volume->GetUniqueId());
    }
    // disk0 is used because its extents include GUIDs, mount points and an offline partition.
    EXPECT_EQ(Extents(second.at(Drive(0))), extents);
}

TEST_F(StorageVolumeDiscovery, TheBusTypeFollowsTheDevicePropertysBusType)
{
    Reenumerate();
    const DevicePtr adapter = AdapterWithDevice("E0A20D21");
    ASSERT_TRUE(adapter);
    const std::map<std::string, DevicePtr> volumes = Volumes(adapter);
    // One volume per mix disk, each found by its drive number from kFirstMixDrive up.
    ASSERT_EQ(volumes.size(), kBusTypes.size());
    for (std::size_t i = 0; i < kBusTypes.size(); ++i) {
        EXPECT_EQ(volumes.at(Drive(kFirstMixDrive + static_cast<int>(i)))->GetAttributeText(ATTR_NAME_VOLUME_BUS_TYPE),
                  kBusTypes[i].second)
            << kBusTypes[i].first;
    }
}

// The system layer names a SCSI pass-through disk "SCSIPT"; no simulated
// disk is listed so, hence the address texts alone.
TEST(StorageVolumeFields, BusTypeTextsAreComparedExactly)
{
    // Exact comparison means a lowercase, space-padded or empty text maps to the "other" bus type.
    const std::pair<const char*, const char*> cases[] = {
        {"RAID", ATTR_VALUE_VOLUME_BUS_TYPE_RAID},  {"SCSI", ATTR_VALUE_VOLUME_BUS_TYPE_SCSI},
        {"SCSIPT", ATTR_VALUE_VOLUME_BUS_TYPE_SCSI}, {"ATA", ATTR_VALUE_VOLUME_BUS_TYPE_ATA},
        {"NVME", ATTR_VALUE_VOLUME_BUS_TYPE_NVME},  {"OTHER", ATTR_VALUE_VOLUME_BUS_TYPE_OTHER},
        {"scsi", ATTR_VALUE_VOLUME_BUS_TYPE_OTHER}, {"SCSI ", ATTR_VALUE_VOLUME_BUS_TYPE_OTHER},
        {"", ATTR_VALUE_VOLUME_BUS_TYPE_OTHER},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(Operations::VolumeBusTypeValue(text), value) << '"' << text << '"';
    }
}

TEST(StorageVolumeFields, OnlyYesMeansInUse)
{
    for (const auto& [text, value] : {std::pair<const char*, const char*>{"YES", ATTR_VALUE_VOLUME_IN_USE_TRUE},
                                      {"UNKNOWN", ATTR_VALUE_VOLUME_IN_USE_FALSE},
                                      {"yes", ATTR_VALUE_VOLUME_IN_USE_FALSE},
                                      {"", ATTR_VALUE_VOLUME_IN_USE_FALSE}}) {
        // Only the in-use field is set; the rest of the address stays empty.
        Core::SysMod::DeviceAddress fields;
        fields[Core::SysMod::FieldInUse] = text;
        const Operations::VolumeAttributes attributes = Operations::VolumeAddressAttributes(fields);
        // The in-use pair is expected as the last element of the returned list.
        EXPECT_EQ(attributes.back(), std::make_pair(std::string(ATTR_NAME_VOLUME_IN_USE), std::string(value))) << text;
    }
}

// The output follows a fixed order, whatever the flags: block size always comes first and useable
// blocks after the three CHS values.
TEST(StorageVolumeFields, GeometryValuesComeInTheirOrderForTheFlagsSet)
{
    Core::SysMod::DiskGeometry geometry;
    geometry.blockCount = 7814037168;
    geometry.blockSize = 512;
    geometry.physicalBlockSize = 4096;
    geometry.cylinders = 486401;
    geometry.heads = 255;
    geometry.sectors = 63;
    geometry.busId = 2;
    geometry.targetId = 255;
    geometry.lun = 7;
    using Expected = Operations::VolumeAttributes;
    // Flags 0x0003 yield just block size and useable blocks; 0xFFFF yields all nine; 0 yields
    // none.
    geometry.flags = 0x0003;
    EXPECT_EQ(Operations::VolumeGeometryAttributes(geometry),
              (Expected{{ATTR_NAME_BLOCK_SIZE, "512"}, {ATTR_NAME_USEABLE_BLOCKS, "7814037168"}}));
    geometry.flags = 0xFFFF;
    EXPECT_EQ(Operations::VolumeGeometryAttributes(geometry),
              (Expected{{ATTR_NAME_BLOCK_SIZE, "512"},
                        {ATTR_NAME_CYLINDERS, "486401"},
                        {ATTR_NAME_HEADS, "255"},
                        {ATTR_NAME_SECTORS, "63"},
                        {ATTR_NAME_USEABLE_BLOCKS, "7814037168"},
                        {ATTR_NAME_NATIVE_BLOCK_SIZE, "4096"},
                        {ATTR_NAME_VOLUME_BUS_ID, "2"},
                        {ATTR_NAME_VOLUME_TARGET_ID, "255"},
                        {ATTR_NAME_VOLUME_LUN_ID, "7"}}));
    geometry.flags = 0;
    EXPECT_TRUE(Operations::VolumeGeometryAttributes(geometry).empty());
}

TEST_F(StorageVolumeDiscovery, GeometryIsWhatTheDiskAnswers)
{
    // Cylinders are the block count divided by 255 heads times 63 sectors, truncated: 1953525168 /
    // 16065 gives 121601.
    const std::string cylinders = std::to_string(1953525168ull / (255 * 63));
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::optional<uint8_t>>> failed;  // disk0's commands that fail
        Attributes expected;
    };
    // The first case shows a 512-byte logical block beside the 4096-byte physical block. Each
    // later case makes more of disk0's commands fail.
    const Case cases[] = {
        {"Windows' geometry and the disk's capacity", {},
         {{ATTR_NAME_BLOCK_SIZE, "512"}, {ATTR_NAME_CYLINDERS, cylinders}, {ATTR_NAME_HEADS, "255"},
          {ATTR_NAME_SECTORS, "63"}, {ATTR_NAME_USEABLE_BLOCKS, "1953525168"}, {ATTR_NAME_NATIVE_BLOCK_SIZE, "4096"},
          {ATTR_NAME_VOLUME_BUS_ID, "1"}, {ATTR_NAME_VOLUME_TARGET_ID, "1"}, {ATTR_NAME_VOLUME_LUN_ID, "0"}}},
        {"without READ CAPACITY (16) no SCSI address", {{"", 0x9E}},
         {{ATTR_NAME_BLOCK_SIZE, "512"}, {ATTR_NAME_USEABLE_BLOCKS, "1953525168"}, {ATTR_NAME_VOLUME_BUS_ID, ""},
          {ATTR_NAME_VOLUME_TARGET_ID, ""}, {ATTR_NAME_VOLUME_LUN_ID, ""}}},
        {"nothing answers", {{"DRIVE GEOMETRY", {}}, {"LENGTH INFO", {}}, {"", 0x9E}},
         {{ATTR_NAME_BLOCK_SIZE, ""}, {ATTR_NAME_CYLINDERS, ""}, {ATTR_NAME_HEADS, ""}, {ATTR_NAME_SECTORS, ""},
          {ATTR_NAME_USEABLE_BLOCKS, ""}, {ATTR_NAME_NATIVE_BLOCK_SIZE, ""}, {ATTR_NAME_VOLUME_BUS_ID, ""},
          {ATTR_NAME_VOLUME_TARGET_ID, ""}, {ATTR_NAME_VOLUME_LUN_ID, ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Faults from the previous case are removed before the next case adds its own.
        plat::test::faults().clear();
        for (const auto& [command, opcode] : c.failed) {
            FailCommand("disk0", command, opcode);
        }
        // A new root makes each case publish disk0's volume again, so its attributes come only
        // from this case's replies.
        root_ = (new Schema::ModRoot())->GetSharedThis();
        Reenumerate();
        const std::map<std::string, DevicePtr> volumes = Volumes(AdapterWithDevice("E0A20D20"));
        // A volume is still published when its geometry commands fail, with the attributes left
        // empty instead of missing.
        ASSERT_EQ(volumes.count(Drive(0)), 1u) << "the volume is there with what could be read";
        ExpectAttributes(volumes.at(Drive(0)), c.expected);
    }
}

TEST_F(StorageVolumeDiscovery, PartitionsBecomeExtentsWithGuidsOnGptAndOfflineWithoutMountPoint)
{
    Reenumerate();
    const std::map<std::string, DevicePtr> volumes = Volumes(AdapterWithDevice("E0A20D20"));
    ASSERT_EQ(volumes.size(), 4u);
    // The expected extent ids are built as the volume id, ",DE:" and the partition number.
    const std::string gpt = volumes.at(Drive(0))->GetUniqueId();
    const std::string mbr = volumes.at(Drive(1))->GetUniqueId();
    // The reserved partition of a GPT disk is not listed; offsets and sizes
    // count 512-byte units.
    EXPECT_EQ(Extents(volumes.at(Drive(0))),
              (std::vector<std::string>{
                  gpt + ",DE:2 | 34816+1024000 | C:\\,C:\\Mount\\System\\ | 3A0C1D5E010000000000000000000002 | " +
                      kBasicDataStored,
                  gpt + ",DE:3 | 1058816+819200 | Offline | 3A0C1D5E010000000000000000000003 | " + kBasicDataStored,
              }));
    // MBR: 1 MiB = 2048 and 100 MiB = 204800, then 101 MiB = 206848 and 50 MiB = 102400. Partition
    // 2 has a volume but no mount point, so it is "Offline" as well.
    EXPECT_EQ(Extents(volumes.at(Drive(1))), (std::vector<std::string>{
                                                  mbr + ",DE:1 | 2048+204800 | C:\\Data\\ | - | -",
                                                  mbr + ",DE:2 | 206848+102400 | Offline | - | -",
                                              }));
    // disk2 has no "layout" entry at all.
    EXPECT_TRUE(Extents(volumes.at(Drive(2))).empty()) << "a disk without partitions";
}

// The sample machine's RAID controller shows its logical drive as a RAID
// disk holding D:'s volume.
TEST(StorageVolumeOnController, TheControllersLogicalDriveIsARaidVolume)
{
    std::string error;
    // This test has no fixture, so it loads the sample machine and sets the caches and operations
    // itself, then resets the machine at its end.
    ASSERT_TRUE(plat::test::loadMachine(testsupport::SampleMachinePath(), &error)) << error;
    Core::SysMod::SetCommandCacheEnabled(false);
    Core::SysMod::GetVolumeMountPointCache().clear();
    Operations::RegisterOperations();
    DevicePtr root = (new Schema::ModRoot())->GetSharedThis();
    Core::Device::ReenumeratePredicate everything;
    root->Reenumerate(everything);

    const std::vector<DevicePtr> controllers = ChildrenOfType(root, ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
    ASSERT_FALSE(controllers.empty());
    // Only the first array controller is checked, and it must hold exactly one storage volume.
    const std::vector<DevicePtr> volumes = ChildrenOfType(controllers.front(), ATTR_VALUE_TYPE_STORAGE_VOLUME);
    ASSERT_EQ(volumes.size(), 1u);
    ExpectAttributes(volumes[0], {{ATTR_NAME_DRIVE_ACCESS_NAME, Drive(1)},
                                  {ATTR_NAME_VOLUME_DISK_ID, "1"},
                                  {ATTR_NAME_VOLUME_BUS_TYPE, ATTR_VALUE_VOLUME_BUS_TYPE_RAID},
                                  {ATTR_NAME_VOLUME_MODEL, "SIMRAID LOGICAL VOLUME"}});
    const std::vector<DevicePtr> extents = ChildrenOfType(volumes[0], ATTR_VALUE_TYPE_DISK_EXTENT);
    ASSERT_EQ(extents.size(), 1u);
    // The single extent carries D:'s mount point, with no further folders.
    EXPECT_EQ(extents[0]->GetAttributeText(ATTR_NAME_DISK_EXTENT_MOUNT_POINT), "D:\\");
    plat::test::resetMachine();
}

}  // namespace

// The disk and volume control requests a described machine answers: device
// number, geometry, length, partition layout, volume extents and the storage
// properties, read back byte by byte; the buffer-size rules, the flawed
// replies a description can ask for, faults, and the description's checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/disk_ioctl.h"
#include "platform/testing.h"
#include "platform/win32.h"
#include "sim/faults.h"
#include "sim/request_log.h"
#include "storage_ciss_request.h"
#include "storage_fixture.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The volume names of the described storage: system and data on disk0, boot and the two-partition
// volume on disk1, and the RAID drive's volume. Each ends in a backslash, as volume root names do.
const char* const kSystem = "\\\\?\\Volume{5e1d0c3a-0000-0000-0000-100000000000}\\";
const char* const kData = "\\\\?\\Volume{5e1d0c3a-0000-0000-0000-300000000000}\\";
const char* const kAtaBoot = "\\\\?\\Volume{5e1d0c3a-0000-0000-0000-400000000000}\\";
const char* const kSpanned = "\\\\?\\Volume{5e1d0c3a-0000-0000-0000-500000000000}\\";
const char* const kRaidVolume = "\\\\?\\Volume{5e1d0c3a-0000-0000-0000-600000000000}\\";
const char* const kDisk0Interface =
    "\\\\?\\scsi#disk&ven_simvend&prod_simdisk#4&1&0&000100#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";
// GPT partition type GUIDs used by the layouts; the GPT layout test compares them in their binary
// form.
const char* const kReserved = "{E3C9E316-0B5C-4DB8-817D-F92DF00215AE}";
const char* const kBasicData = "{EBD0A0A2-B9E5-4433-87C0-68B6B72699C7}";
constexpr uint64_t kMiB = 1 << 20;

// Reads width bytes at offset as a little-endian integer, starting from the last byte. Bytes past
// the end count as 0, so a short reply gives a mismatch instead of a read past the vector. For
// example, {0x3A, 0x0C, 0x1D, 0x5E} at offset 0 with width 4 gives 0x5E1D0C3A.
uint64_t le(const std::vector<uint8_t>& b, size_t offset, size_t width) {
    uint64_t v = 0;
    for (size_t i = width; i > 0; --i) {
        v = (v << 8) | (offset + i - 1 < b.size() ? b[offset + i - 1] : 0);
    }
    return v;
}

std::vector<uint8_t> bytes(std::initializer_list<int> list) { return {list.begin(), list.end()}; }
// Copies length bytes starting at offset, so a field can be compared with a byte list.
std::vector<uint8_t> slice(const std::vector<uint8_t>& b, size_t offset, size_t length) {
    return {b.begin() + static_cast<std::ptrdiff_t>(offset), b.begin() + static_cast<std::ptrdiff_t>(offset + length)};
}
// The NUL-terminated text at an offset of the reply.
std::string textAt(const std::vector<uint8_t>& b, size_t offset) {
    std::string text;
    while (offset < b.size() && b[offset] != 0) {
        text += static_cast<char>(b[offset++]);
    }
    return text;
}

// Partition ids differ only in the last group, which holds the number zero-padded to 12 digits:
// number 3 gives {5e1d0c3a-0001-0000-0000-000000000003}.
json gptPartition(int number, uint64_t offset, uint64_t length, const char* type) {
    char id[40];
    std::snprintf(id, sizeof id, "{5e1d0c3a-0001-0000-0000-%012d}", number);
    return {{"number", number}, {"offset", offset}, {"length", length}, {"type", type}, {"id", id}};
}

// disk0: SCSI, GPT with a reserved partition, the system volume and a data
// volume mounted at a folder; disk1: ATA, MBR with a boot volume and a volume
// over two partitions; disk2: GPT with ten partitions; disk3: no layout.
json describedStorage() {
    // Each of disk0's partitions starts where the one before it ends: 16 MiB at 1 MiB, 500 MiB at
    // 17 MiB, 400 MiB at 517 MiB. Index 1, partition 2, becomes the system volume; index 2,
    // partition 3, becomes the data volume.
    json gpt = json::array({gptPartition(1, kMiB, 16 * kMiB, kReserved), gptPartition(2, 17 * kMiB, 500 * kMiB, kBasicData),
                            gptPartition(3, 517 * kMiB, 400 * kMiB, kBasicData)});
    gpt[1]["volume"] = kSystem;
    gpt[1]["name"] = "System";
    gpt[2]["volume"] = kData;
    gpt[2]["mountPoints"] = {"C:\\Mount\\Data\\"};
    json many = json::array();
    // Ten 1 MiB partitions, partition i at i MiB. That is more than the four entries a 624-byte
    // layout buffer holds.
    for (int i = 1; i <= 10; ++i) {
        many.push_back(gptPartition(i, uint64_t(i) * kMiB, kMiB, kBasicData));
    }
    const json identity = {{"vendor", "SIMVEND"}, {"product", "SIMDISK"}, {"revision", "A100"}, {"serial", "S1"},
                           {"naa", "5000C5001234ABCD"}};
    // Builds a SCSI disk at path 0 with 2097152 blocks, 1 GiB at 512 bytes a block, whose only
    // object is the \\.\PhysicalDriveN of its number.
    const auto disk = [&](int number, int target) {
        return json{{"name", "disk" + std::to_string(number)},
                    {"address", {{"path", 0}, {"target", target}, {"lun", 0}}},
                    {"kind", "scsiDisk"},
                    {"identity", identity},
                    {"blocks", 2097152},
                    {"objects", {"\\\\.\\PhysicalDrive" + std::to_string(number)}}};
    };
    json disk0 = disk(0, 1);
    disk0["objects"].push_back(kDisk0Interface);
    disk0["layout"] = {{"style", "gpt"}, {"diskId", "{5e1d0c3a-0d15-0000-0000-000000000001}"}, {"partitions", gpt}};
    disk0["physicalBlockLength"] = 4096;
    // Three designators beyond those derived from the identity; the identifier test expects them
    // after the identity's NAA and T10 entries.
    disk0["identifiers"] = json::array({{{"type", "naa"}, {"association", "port"}, {"value", "6005076801820000C000000000000001"}},
                                        {{"type", "scsiName"}, {"value", "naa.5000C5001234ABCD"}},
                                        {{"type", "eui64"}, {"value", "0025380000000001"}}});
    // 4194304 sectors make 2 GiB. Partition 1 is bootable, and partitions 2 and 3 together form
    // kSpanned. Only partition 2 names a type, 0F; the others read back as 0x07.
    json disk1 = {{"name", "disk1"},
                  {"address", {{"path", 0}, {"target", 2}, {"lun", 0}}},
                  {"kind", "ataDisk"},
                  {"ata", {{"model", "SIMATA HDD"}, {"serial", "ATA01"}, {"firmware", "01.01A01"}, {"sectors", 4194304}}},
                  {"objects", {"\\\\.\\PhysicalDrive1"}},
                  {"layout",
                   {{"style", "mbr"},
                    {"signature", "5E1D0C3A"},
                    {"partitions",
                     json::array({{{"number", 1}, {"offset", kMiB}, {"length", 100 * kMiB}, {"boot", true}, {"volume", kAtaBoot}},
                                  {{"number", 2}, {"offset", 101 * kMiB}, {"length", 50 * kMiB}, {"type", "0F"}, {"volume", kSpanned}},
                                  {{"number", 3}, {"offset", 151 * kMiB}, {"length", 50 * kMiB}, {"volume", kSpanned}}})}}}};
    json disk2 = disk(2, 3);
    disk2["layout"] = {{"style", "gpt"}, {"diskId", "{5e1d0c3a-0d15-0000-0000-000000000002}"}, {"partitions", many}};
    // One adapter, sas0, holds disks 0 to 3 at targets 1 to 4. disk3 has no layout, so it reads
    // back as raw.
    return {{"adapters", json::array({{{"name", "sas0"},
                                       {"pci", {{"vendor", "E0A2"}, {"device", "0D20"}}},
                                       {"service", "plainsas"},
                                       {"objects", {"\\\\.\\Scsi0:"}},
                                       {"targets", json::array({disk0, disk1, disk2, disk(3, 4)})}}})}};
}

// A RAID controller whose logical drive number 2 has an address on the
// adapter: \\.\PhysicalDrive5, MBR with one volume, bus type RAID.
json raidStorage() {
    const json identity = {{"vendor", "SIMRAID"}, {"product", "LOGICAL VOLUME"}, {"revision", "2.60"}, {"serial", "600508B1"}};
    const json partition = {{"number", 1}, {"offset", kMiB}, {"length", 100 * kMiB}, {"volume", kRaidVolume}};
    // Logical drive 2 carries an address of 0:3:0, objects, a layout, a bus type and a physical
    // block length. These are the fields that make it a disk of its adapter, and the validation
    // test refuses them without the address.
    const json drive = {{"name", "volume2"},
                        {"number", 2},
                        {"identifier", "600508B1001C4D2A0102030405060708"},
                        {"identity", identity},
                        {"address", {{"path", 0}, {"target", 3}, {"lun", 0}}},
                        {"objects", {"\\\\.\\PhysicalDrive5"}},
                        {"layout", {{"style", "mbr"}, {"partitions", json::array({partition})}}},
                        {"busType", "raid"},
                        {"physicalBlockLength", 2048}};
    const json ciss = {{"firmware", "2.60"},
                       {"driver", {{"name", "xqcisss3.sys"}, {"description", "Array driver"}, {"revision", {1, 0, 0, 0}}}},
                       {"logical", json::array({drive})}};
    return {{"adapters", json::array({{{"name", "ctrl0"},
                                       {"pci", {{"vendor", "E0A1"}, {"device", "0C10"}}},
                                       {"service", "XQCISSS3"},
                                       {"objects", {"\\\\.\\Scsi1:"}},
                                       {"ciss", ciss}}})}};
}

class DiskRequests : public ::testing::Test {
protected:
    // The folder name includes the process id, so separate test processes never share
    // machine.json. Folder C is what drive C maps to.
    void SetUp() override {
        folder = fs::temp_directory_path() / ("ostrel-disk-requests-" + std::to_string(::getpid()));
        fs::create_directories(folder / "C");
    }
    // Every handle made through open is closed before the machine is reset and its folder removed.
    void TearDown() override {
        for (HANDLE h : opened) {
            CloseHandle(h);
        }
        plat::test::resetMachine();
        fs::remove_all(folder);
    }
    // Writes a machine whose drive C maps to folder C and to kSystem on disk 0, adds the given
    // storage, and loads it. On failure, error receives the loader's message.
    bool load(const json& storage, std::string* error = nullptr) {
        const json machine = {{"drives", json::array({{{"letter", "C"}, {"folder", "C"}, {"volume", kSystem}, {"disk", 0}}})},
                              {"storage", storage}};
        std::ofstream(folder / "machine.json") << machine.dump(2);
        return plat::test::loadMachine((folder / "machine.json").string(), error);
    }
    void loadDescribed() {
        std::string error;
        ASSERT_TRUE(load(describedStorage(), &error)) << error;
    }
    // Each handle is kept in opened and closed in TearDown, so a test may open the same object
    // many times.
    HANDLE open(const std::string& name) {
        HANDLE h = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(h, INVALID_HANDLE_VALUE) << name;
        opened.push_back(h);
        return h;
    }

    struct Reply {
        BOOL ok = FALSE;
        DWORD error = 0;
        std::vector<uint8_t> data;  // the bytes returned
    };
    // The output is prefilled with 0xEE so that bytes the call did not write stand out. data is
    // then cut to the count in returned, so a failed reply holds only what the call reports, for
    // example 32 bytes with ERROR_MORE_DATA.
    Reply request(const std::string& object, DWORD code, size_t capacity, std::vector<uint8_t> input = {}) {
        Reply r;
        std::vector<uint8_t> out(capacity, 0xEE);
        DWORD returned = 0;
        r.ok = DeviceIoControl(open(object), code, input.empty() ? nullptr : input.data(), static_cast<DWORD>(input.size()),
                               out.empty() ? nullptr : out.data(), static_cast<DWORD>(capacity), &returned, nullptr);
        r.error = r.ok ? 0 : GetLastError();
        out.resize(returned);
        r.data = std::move(out);
        return r;
    }
    // Builds a 12-byte STORAGE_PROPERTY_QUERY: the property id at offset 0, the query type at 4,
    // then a zero parameter byte and padding.
    Reply property(const std::string& object, DWORD id, size_t capacity, DWORD type = PropertyStandardQuery) {
        std::vector<uint8_t> query(12, 0);
        query[0] = static_cast<uint8_t>(id);
        query[4] = static_cast<uint8_t>(type);
        return request(object, IOCTL_STORAGE_QUERY_PROPERTY, capacity, query);
    }

    fs::path folder;
    std::vector<HANDLE> opened;
};

TEST_F(DiskRequests, FixedRecordsOfDisksAndVolumes) {
    loadDescribed();
    struct Case {
        const char* object;
        DWORD code;
        std::vector<uint64_t> fields;  // little-endian fields of the record, in order
        std::vector<size_t> widths;
    };
    // STORAGE_DEVICE_NUMBER is three 4-byte fields: device type (7 is FILE_DEVICE_DISK), disk
    // number, and partition number, which is 0 for a whole disk. DISK_GEOMETRY is an 8-byte
    // cylinder count, then media type, tracks per cylinder, sectors per track and bytes per
    // sector.
    const std::vector<size_t> number = {4, 4, 4};
    const std::vector<size_t> geometry = {8, 4, 4, 4, 4};
    // kData is partition 3 of disk 0, and kAtaBoot is partition 1 of disk 1. disk1's 4194304
    // sectors divided by 255 * 63 = 16065 give 261 cylinders, with the remainder dropped. A
    // volume's length is the sum of its partitions: kSpanned's two 50 MiB partitions give 100 MiB.
    const Case cases[] = {
        {"\\\\.\\PhysicalDrive0", IOCTL_STORAGE_GET_DEVICE_NUMBER, {7, 0, 0}, number},
        {kDisk0Interface, IOCTL_STORAGE_GET_DEVICE_NUMBER, {7, 0, 0}, number},
        {kData, IOCTL_STORAGE_GET_DEVICE_NUMBER, {7, 0, 3}, number},
        {"\\\\.\\PhysicalDrive1", IOCTL_STORAGE_GET_DEVICE_NUMBER, {7, 1, 0}, number},
        {kAtaBoot, IOCTL_STORAGE_GET_DEVICE_NUMBER, {7, 1, 1}, number},
        // 2097152 blocks of 512 bytes: 130 cylinders of 255 heads and 63 sectors.
        {"\\\\.\\PhysicalDrive0", IOCTL_DISK_GET_DRIVE_GEOMETRY, {130, FixedMedia, 255, 63, 512}, geometry},
        {"\\\\.\\PhysicalDrive1", IOCTL_DISK_GET_DRIVE_GEOMETRY, {261, FixedMedia, 255, 63, 512}, geometry},
        {"\\\\.\\PhysicalDrive0", IOCTL_DISK_GET_LENGTH_INFO, {1024 * kMiB}, {8}},
        {"\\\\.\\PhysicalDrive1", IOCTL_DISK_GET_LENGTH_INFO, {2048 * kMiB}, {8}},
        {kData, IOCTL_DISK_GET_LENGTH_INFO, {400 * kMiB}, {8}},
        {kSpanned, IOCTL_DISK_GET_LENGTH_INFO, {100 * kMiB}, {8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.object) + " " + std::to_string(c.code));
        const Reply r = request(c.object, c.code, 64);
        ASSERT_TRUE(r.ok) << r.error;
        size_t offset = 0;
        for (size_t i = 0; i < c.fields.size(); ++i) {
            EXPECT_EQ(le(r.data, offset, c.widths[i]), c.fields[i]) << "field " << i;
            offset += c.widths[i];
        }
        // The reply must hold exactly the listed fields: 12 bytes for a device number, 24 for
        // geometry, 8 for a length.
        EXPECT_EQ(r.data.size(), offset);
    }
}

TEST_F(DiskRequests, AGptLayoutHasItsHeaderAndOneEntryAPartition) {
    loadDescribed();
    // 624 bytes hold the 48-byte DRIVE_LAYOUT_INFORMATION_EX header and four 144-byte entries.
    // Three GPT partitions return 48 + 3 * 144 = 480 bytes.
    const Reply r = request("\\\\.\\PhysicalDrive0", IOCTL_DISK_GET_DRIVE_LAYOUT_EX, 624);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.data.size(), 48u + 3 * 144);
    EXPECT_EQ(le(r.data, 0, 4), PARTITION_STYLE_GPT);
    EXPECT_EQ(le(r.data, 4, 4), 3u);
    // The disk id is in GUID memory order. The first three groups are little-endian, so 5e1d0c3a
    // becomes 3A 0C 1D 5E and 0d15 becomes 15 0D; the last two groups stay as written.
    EXPECT_EQ(slice(r.data, 8, 16),
              bytes({0x3A, 0x0C, 0x1D, 0x5E, 0x15, 0x0D, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));  // disk id
    // Usable space starts after the protective MBR, the header and 32 sectors of entries (128
    // entries of 128 bytes), 34 sectors in all. It also stops 33 sectors before the end, leaving
    // room for the backup entries and header.
    EXPECT_EQ(le(r.data, 24, 8), 34 * 512u);                                     // first usable byte
    EXPECT_EQ(le(r.data, 32, 8), 1024 * kMiB - 34 * 512 - 33 * 512);           // usable length
    EXPECT_EQ(le(r.data, 40, 4), 128u);
    // The type GUIDs in the same memory order: E3C9E316-0B5C-4DB8 becomes 16 E3 C9 E3 5C 0B B8 4D,
    // and the rest follows byte for byte.
    const std::vector<uint8_t> reservedType = {0x16, 0xE3, 0xC9, 0xE3, 0x5C, 0x0B, 0xB8, 0x4D,
                                               0x81, 0x7D, 0xF9, 0x2D, 0xF0, 0x02, 0x15, 0xAE};
    const std::vector<uint8_t> dataType = {0xA2, 0xA0, 0xD0, 0xEB, 0xE5, 0xB9, 0x33, 0x44,
                                           0x87, 0xC0, 0x68, 0xB6, 0xB7, 0x26, 0x99, 0xC7};
    struct Entry {
        uint64_t offset, length;
        uint32_t number;
        std::vector<uint8_t> type;
    };
    const Entry entries[] = {{kMiB, 16 * kMiB, 1, reservedType}, {17 * kMiB, 500 * kMiB, 2, dataType},
                             {517 * kMiB, 400 * kMiB, 3, dataType}};
    for (size_t i = 0; i < 3; ++i) {
        // In entry i at 48 + 144 * i, the style is at 0, the starting offset at 8, the length at
        // 16 and the number at 24. The GPT part starts at 32 with the type GUID, then the
        // partition id at 48, the attributes, and the name at 72.
        const size_t at = 48 + 144 * i;
        EXPECT_EQ(le(r.data, at, 4), PARTITION_STYLE_GPT);
        EXPECT_EQ(le(r.data, at + 8, 8), entries[i].offset);
        EXPECT_EQ(le(r.data, at + 16, 8), entries[i].length);
        EXPECT_EQ(le(r.data, at + 24, 4), entries[i].number);
        EXPECT_EQ(slice(r.data, at + 32, 16), entries[i].type);
        // The id from gptPartition in memory order: 3A 0C 1D 5E, then 0001 as 01 00, with the
        // partition number as the last byte.
        EXPECT_EQ(slice(r.data, at + 48, 16),
                  bytes({0x3A, 0x0C, 0x1D, 0x5E, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<int>(i + 1)}));
    }
    // Partition 2's name "System" in UTF-16 starts at entry offset 72. 'm', the sixth letter, is
    // at 72 + 2 * 5 = 82, and the terminating zero is at 84.
    EXPECT_EQ(le(r.data, 48 + 144 + 72, 2), 'S');  // the name, UTF-16
    EXPECT_EQ(le(r.data, 48 + 144 + 82, 2), 'm');
    EXPECT_EQ(le(r.data, 48 + 144 + 84, 2), 0u);
}

TEST_F(DiskRequests, AnMbrLayoutComesInFoursAndARawDiskHasNoEntries) {
    loadDescribed();
    // An MBR layout fills the 624 bytes with four entries and a count of 4, although only three
    // partitions are described. The disk signature is at offset 8.
    const Reply mbr = request("\\\\.\\PhysicalDrive1", IOCTL_DISK_GET_DRIVE_LAYOUT_EX, 624);
    ASSERT_TRUE(mbr.ok) << mbr.error;
    ASSERT_EQ(mbr.data.size(), 624u);
    EXPECT_EQ(le(mbr.data, 0, 4), PARTITION_STYLE_MBR);
    EXPECT_EQ(le(mbr.data, 4, 4), 4u);
    EXPECT_EQ(le(mbr.data, 8, 4), 0x5E1D0C3Au);
    struct Entry {
        uint64_t offset, length;
        uint32_t number;
        uint8_t type, boot, recognized;
    };
    // The fourth entry is all zero. Partitions 1 and 3 name no type and read back as 0x07. Only
    // partition 1 is the boot partition, and every used entry is marked recognized.
    const Entry entries[] = {{kMiB, 100 * kMiB, 1, 0x07, 1, 1},
                             {101 * kMiB, 50 * kMiB, 2, 0x0F, 0, 1},
                             {151 * kMiB, 50 * kMiB, 3, 0x07, 0, 1},
                             {0, 0, 0, 0, 0, 0}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const size_t at = 48 + 144 * i;
        EXPECT_EQ(le(mbr.data, at, 4), PARTITION_STYLE_MBR);
        EXPECT_EQ(le(mbr.data, at + 8, 8), entries[i].offset);
        EXPECT_EQ(le(mbr.data, at + 16, 8), entries[i].length);
        EXPECT_EQ(le(mbr.data, at + 24, 4), entries[i].number);
        EXPECT_EQ(mbr.data[at + 32], entries[i].type);
        EXPECT_EQ(mbr.data[at + 33], entries[i].boot);
        EXPECT_EQ(mbr.data[at + 34], entries[i].recognized);
        // Hidden sectors are the offset counted in 512-byte sectors: 1 MiB gives 2048, and 101 MiB
        // gives 206848.
        EXPECT_EQ(le(mbr.data, at + 36, 4), entries[i].offset / 512);  // hidden sectors
    }
    // disk3 has no layout, so it answers as raw: only the 48-byte header, with a count of 0.
    const Reply raw = request("\\\\.\\PhysicalDrive3", IOCTL_DISK_GET_DRIVE_LAYOUT_EX, 624);
    ASSERT_TRUE(raw.ok) << raw.error;
    EXPECT_EQ(raw.data.size(), 48u);
    EXPECT_EQ(le(raw.data, 0, 4), PARTITION_STYLE_RAW);
    EXPECT_EQ(le(raw.data, 4, 4), 0u);
}

TEST_F(DiskRequests, VolumeExtentsListEveryPartitionOfTheVolume) {
    loadDescribed();
    // VOLUME_DISK_EXTENTS is a 4-byte count and 4 bytes of padding, followed by 24-byte extents:
    // disk number, padding, starting offset and length. One extent fills exactly 32 bytes; kData's
    // extent is 400 MiB at 517 MiB on disk 0.
    const Reply one = request(kData, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, 32);
    ASSERT_TRUE(one.ok) << one.error;
    ASSERT_EQ(one.data.size(), 32u);
    EXPECT_EQ(le(one.data, 0, 4), 1u);
    EXPECT_EQ(le(one.data, 8, 4), 0u);
    EXPECT_EQ(le(one.data, 16, 8), 517 * kMiB);
    EXPECT_EQ(le(one.data, 24, 8), 400 * kMiB);

    // kSpanned gives two extents on disk 1, the second at reply offset 32.
    const Reply two = request(kSpanned, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, 8 + 2 * 24);
    ASSERT_TRUE(two.ok) << two.error;
    EXPECT_EQ(le(two.data, 0, 4), 2u);
    EXPECT_EQ(le(two.data, 8, 4), 1u);
    EXPECT_EQ(le(two.data, 16, 8), 101 * kMiB);
    EXPECT_EQ(le(two.data, 32, 4), 1u);
    EXPECT_EQ(le(two.data, 40, 8), 151 * kMiB);
    EXPECT_EQ(le(two.data, 48, 8), 50 * kMiB);
}

TEST_F(DiskRequests, BufferSizesFollowTheirRules) {
    loadDescribed();
    struct Case {
        const char* what;
        const char* object;
        DWORD code;
        size_t capacity;
        DWORD error;      // 0: success
        size_t returned;  // bytes back, also with ERROR_MORE_DATA
    };
    // Fixed records must fit whole: one byte under 12, 24 or 8 fails and returns nothing. Ten
    // partitions need 48 + 10 * 144 = 1488 bytes, more than 624 or 1200, while 1776 succeeds. A
    // raw layout returns 48 bytes yet needs 192, room for one entry. Two extents in 32 bytes
    // return the first with ERROR_MORE_DATA and a count of 2. 60 bytes hold the 56 that two need.
    const Case cases[] = {
        {"device number one byte short", "\\\\.\\PhysicalDrive0", IOCTL_STORAGE_GET_DEVICE_NUMBER, 11,
         ERROR_INSUFFICIENT_BUFFER, 0},
        {"geometry one byte short", "\\\\.\\PhysicalDrive0", IOCTL_DISK_GET_DRIVE_GEOMETRY, 23, ERROR_INSUFFICIENT_BUFFER, 0},
        {"length one byte short", "\\\\.\\PhysicalDrive0", IOCTL_DISK_GET_LENGTH_INFO, 7, ERROR_INSUFFICIENT_BUFFER, 0},
        {"layout of ten in room for four", "\\\\.\\PhysicalDrive2", IOCTL_DISK_GET_DRIVE_LAYOUT_EX, 624,
         ERROR_INSUFFICIENT_BUFFER, 0},
        {"layout of ten in room for eight", "\\\\.\\PhysicalDrive2", IOCTL_DISK_GET_DRIVE_LAYOUT_EX, 624 + 576,
         ERROR_INSUFFICIENT_BUFFER, 0},
        {"layout of ten in room for twelve", "\\\\.\\PhysicalDrive2", IOCTL_DISK_GET_DRIVE_LAYOUT_EX, 624 + 2 * 576, 0,
         48 + 10 * 144},
        {"layout of three exactly", "\\\\.\\PhysicalDrive0", IOCTL_DISK_GET_DRIVE_LAYOUT_EX, 48 + 3 * 144, 0, 48 + 3 * 144},
        {"raw layout needs the record with one entry", "\\\\.\\PhysicalDrive3", IOCTL_DISK_GET_DRIVE_LAYOUT_EX, 191,
         ERROR_INSUFFICIENT_BUFFER, 0},
        {"extents below one record", kData, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, 31, ERROR_INSUFFICIENT_BUFFER, 0},
        {"two extents in room for one", kSpanned, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, 32, ERROR_MORE_DATA, 32},
        {"two extents in 28 bytes an extent and 4", kSpanned, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, 2 * 28 + 4, 0, 56},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Reply r = request(c.object, c.code, c.capacity);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.data.size(), c.returned);
    }
    // The count tells how much to ask for.
    EXPECT_EQ(le(request(kSpanned, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, 32).data, 0, 4), 2u);
}

// Each request asks for a record the object does not have. Adapters have no layout, disks no
// extents, volumes no layout or geometry, and a volume over two partitions has no single device
// number. Each gives ERROR_INVALID_FUNCTION despite a 4096-byte buffer.
TEST_F(DiskRequests, RequestsAnObjectCannotAnswer) {
    loadDescribed();
    struct Case {
        const char* what;
        const char* object;
        DWORD code;
    };
    const Case cases[] = {
        {"an adapter's layout", "\\\\.\\Scsi0:", IOCTL_DISK_GET_DRIVE_LAYOUT_EX},
        {"a disk's extents", "\\\\.\\PhysicalDrive0", IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS},
        {"a volume's layout", kData, IOCTL_DISK_GET_DRIVE_LAYOUT_EX},
        {"a volume's geometry", kData, IOCTL_DISK_GET_DRIVE_GEOMETRY},
        {"the number of a volume over two partitions", kSpanned, IOCTL_STORAGE_GET_DEVICE_NUMBER},
    };
    for (const Case& c : cases) {
        const Reply r = request(c.object, c.code, 4096);
        EXPECT_EQ(r.error, ERROR_INVALID_FUNCTION) << c.what;
    }
}

// STORAGE_DEVICE_DESCRIPTOR holds the version at 0 (40, its fixed size) and the whole size at 4.
// Text offsets follow: vendor at 12, product at 16, revision at 20, serial at 24, then the bus
// type at 28. The texts come after the 40 bytes, each ending in NUL.
TEST_F(DiskRequests, TheDeviceDescriptorHoldsItsTextsAtTheirOffsets) {
    loadDescribed();
    struct Case {
        const char* object;
        DWORD bus;
        const char* vendor;  // nullptr: offset 0
        const char* product;
        const char* revision;
        const char* serial;
    };
    // The vendor is padded to 8 characters and the product to 16. A volume answers with its disk's
    // descriptor. The ATA disk has no vendor text, so its vendor offset is 0.
    const Case cases[] = {
        {"\\\\.\\PhysicalDrive0", BusTypeSas, "SIMVEND ", "SIMDISK         ", "A100", "S1"},
        {kData, BusTypeSas, "SIMVEND ", "SIMDISK         ", "A100", "S1"},
        {"\\\\.\\PhysicalDrive1", BusTypeSata, nullptr, "SIMATA HDD", "01.01A01", "ATA01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        const Reply r = property(c.object, StorageDeviceProperty, 8192);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(le(r.data, 0, 4), 40u);
        EXPECT_EQ(le(r.data, 4, 4), r.data.size());
        EXPECT_EQ(le(r.data, 28, 4), c.bus);
        EXPECT_EQ(le(r.data, 12, 4) == 0, c.vendor == nullptr);
        if (c.vendor != nullptr) {
            EXPECT_EQ(textAt(r.data, le(r.data, 12, 4)), c.vendor);
        }
        EXPECT_EQ(textAt(r.data, le(r.data, 16, 4)), c.product);
        EXPECT_EQ(textAt(r.data, le(r.data, 20, 4)), c.revision);
        EXPECT_EQ(textAt(r.data, le(r.data, 24, 4)), c.serial);
        // The serial is the last text, so the reply ends with its NUL.
        EXPECT_EQ(r.data.back(), 0);
    }
    // Cut to the caller's buffer, the size still telling the whole.
    const Reply header = property("\\\\.\\PhysicalDrive0", StorageDeviceProperty, 8);
    ASSERT_TRUE(header.ok) << header.error;
    EXPECT_EQ(header.data.size(), 8u);
    // The size counts the whole descriptor, though only 8 bytes return: 40 + 9 for "SIMVEND " + 17
    // for the product + 5 for "A100" + 3 for "S1" = 74. Seven bytes cannot hold both version and
    // size, so that call fails.
    EXPECT_EQ(le(header.data, 4, 4), 40u + 9 + 17 + 5 + 3);
    EXPECT_EQ(property("\\\\.\\PhysicalDrive0", StorageDeviceProperty, 7).error, ERROR_INSUFFICIENT_BUFFER);
}

TEST_F(DiskRequests, TheIdentifierListAndTheAlignment) {
    loadDescribed();
    // STORAGE_DEVICE_ID_DESCRIPTOR holds the version, the size and the identifier count, with
    // identifiers from offset 12. Each STORAGE_IDENTIFIER has the code set at 0, the type at 4, a
    // 2-byte size at 8, a 2-byte next offset at 10, the association at 12, and its bytes from 16.
    const Reply ids = property("\\\\.\\PhysicalDrive0", StorageDeviceIdProperty, 8192);
    ASSERT_TRUE(ids.ok) << ids.error;
    EXPECT_EQ(le(ids.data, 4, 4), ids.data.size());
    ASSERT_EQ(le(ids.data, 8, 4), 5u);
    struct Identifier {
        uint32_t codeSet, type, association;
        std::vector<uint8_t> bytes;
    };
    const std::string t10 = "SIMVEND SIMDISK         S1";
    const std::string name = "naa.5000C5001234ABCD";
    // First come the identity's naa as a binary NAA (code set 1, type 3) and a T10 vendor id in
    // ASCII (code set 2, type 1) made of the vendor, product and serial. Then come the three
    // described ones: the port-associated NAA, the SCSI name string in UTF-8 (code set 3, type 8),
    // and the EUI-64 (type 2).
    const Identifier expected[] = {
        {1, 3, 0, bytes({0x50, 0x00, 0xC5, 0x00, 0x12, 0x34, 0xAB, 0xCD})},
        {2, 1, 0, std::vector<uint8_t>(t10.begin(), t10.end())},
        {1, 3, 1, bytes({0x60, 0x05, 0x07, 0x68, 0x01, 0x82, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 1})},
        {3, 8, 0, std::vector<uint8_t>(name.begin(), name.end())},
        {1, 2, 0, bytes({0x00, 0x25, 0x38, 0, 0, 0, 0, 1})},
    };
    // The identification page lists the same designators in the same order.
    const storagetest::Exchange page =
        storagetest::send(open("\\\\.\\PhysicalDrive0"), {0x12, 0x01, 0x83, 0x01, 0x00, 0x00}, 256);
    ASSERT_TRUE(page.ok) << page.error;
    // at steps through the descriptor by each NextOffset, starting at 12. inPage steps through VPD
    // page 0x83 by 4 plus each designator's length, starting after the 4-byte page header.
    size_t at = 12;
    size_t inPage = 4;
    for (const Identifier& e : expected) {
        SCOPED_TRACE(at);
        EXPECT_EQ(le(ids.data, at, 4), e.codeSet);
        EXPECT_EQ(le(ids.data, at + 4, 4), e.type);
        ASSERT_EQ(le(ids.data, at + 8, 2), e.bytes.size());
        EXPECT_EQ(le(ids.data, at + 12, 4), e.association);
        EXPECT_EQ(slice(ids.data, at + 16, e.bytes.size()), e.bytes);
        // NextOffset keeps the next identifier 4-byte aligned and past this one's 16-byte header
        // and bytes; an 8-byte NAA needs at least 24.
        const size_t next = le(ids.data, at + 10, 2);
        EXPECT_EQ(next % 4, 0u);
        EXPECT_GE(next, 16 + e.bytes.size());
        at += next;
        ASSERT_LE(inPage + 4 + e.bytes.size(), page.data.size());
        EXPECT_EQ(page.data[inPage] & 0x0F, e.codeSet);
        // Designator byte 1 holds the association in bits 4 and 5 and the type in the low nibble,
        // so the port NAA (association 1, type 3) is 0x13.
        EXPECT_EQ(page.data[inPage + 1], (e.association << 4) | e.type);
        EXPECT_EQ(slice(page.data, inPage + 4, page.data[inPage + 3]), e.bytes);
        inPage += 4 + page.data[inPage + 3];
    }
    // Both walks must end exactly at the end of their replies, with no bytes left over.
    EXPECT_EQ(at, ids.data.size());
    EXPECT_EQ(inPage, page.data.size());

    // STORAGE_ACCESS_ALIGNMENT_DESCRIPTOR is 28 bytes, with logical sector bytes at 16 and
    // physical sector bytes at 20. disk0 describes 4096; disk1 describes none and reports 512.
    const Reply alignment = property("\\\\.\\PhysicalDrive0", StorageAccessAlignmentProperty, 28);
    ASSERT_TRUE(alignment.ok) << alignment.error;
    ASSERT_EQ(alignment.data.size(), 28u);
    EXPECT_EQ(le(alignment.data, 16, 4), 512u);
    EXPECT_EQ(le(alignment.data, 20, 4), 4096u);
    EXPECT_EQ(le(property("\\\\.\\PhysicalDrive1", StorageAccessAlignmentProperty, 28).data, 20, 4), 512u);

    // An exists query names the properties a disk has; a disk is no port.
    EXPECT_TRUE(property("\\\\.\\PhysicalDrive0", StorageDeviceIdProperty, 0, PropertyExistsQuery).ok);
    EXPECT_EQ(property("\\\\.\\PhysicalDrive0", StorageMiniportProperty, 0, PropertyExistsQuery).error,
              ERROR_NOT_SUPPORTED);
}

// Each flaw is set as disk0's replyFlaws and the machine is loaded again. Both descriptors are
// then read into 8192-byte buffers, and the flaw's check examines the bytes returned.
TEST_F(DiskRequests, FlawedRepliesLeadPastTheirOwnEnd) {
    struct Case {
        const char* flaw;
        std::function<void(const std::vector<uint8_t>& device, const std::vector<uint8_t>& ids)> check;
    };
    const Case cases[] = {
        {"identifierPastEnd",
         [](const std::vector<uint8_t>&, const std::vector<uint8_t>& ids) {
             // Four NextOffset steps from 12 reach the fifth identifier, whose NextOffset then
             // leads past the 8192-byte buffer.
             EXPECT_EQ(le(ids, 8, 4), 6u);  // five listed, six claimed
             size_t at = 12;
             for (int i = 0; i < 4; ++i) {
                 at += le(ids, at + 10, 2);
             }
             EXPECT_GT(at + le(ids, at + 10, 2), 8192u);
         }},
        {"textOffsetsPastEnd",
         [](const std::vector<uint8_t>& device, const std::vector<uint8_t>&) {
             // Only the 40-byte fixed part returns, and every text offset points beyond it.
             EXPECT_EQ(device.size(), 40u);
             for (size_t field : {12, 16, 20, 24}) {
                 EXPECT_GT(le(device, field, 4), device.size()) << field;
             }
         }},
        {"textsWithoutNul",
         [](const std::vector<uint8_t>& device, const std::vector<uint8_t>&) {
             // The texts are packed with no NUL: vendor 8, product 16, revision 4 and serial 2
             // characters, so the serial's offset is the size minus 2.
             EXPECT_EQ(std::string(device.begin() + 40, device.end()), "SIMVEND SIMDISK         A100S1");
             EXPECT_EQ(le(device, 24, 4), device.size() - 2);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flaw);
        json storage = describedStorage();
        storage["adapters"][0]["targets"][0]["replyFlaws"] = {c.flaw};
        std::string error;
        ASSERT_TRUE(load(storage, &error)) << error;
        const Reply device = property("\\\\.\\PhysicalDrive0", StorageDeviceProperty, 8192);
        const Reply ids = property("\\\\.\\PhysicalDrive0", StorageDeviceIdProperty, 8192);
        ASSERT_TRUE(device.ok && ids.ok);
        c.check(device.data, ids.data);
    }
}

TEST_F(DiskRequests, RequestsAreLoggedAndTakeFaults) {
    loadDescribed();
    plat::test::requestLog().clear();
    ASSERT_TRUE(request("\\\\.\\PhysicalDrive0", IOCTL_DISK_GET_DRIVE_LAYOUT_EX, 1024).ok);
    // The last log entry is the layout request. transport names the control code without IOCTL_,
    // command names the kind of request, target is sas0/path:target:lun, and dataIn has the 480
    // bytes returned.
    const sim::RequestRecord record = plat::test::requestLog().entries().back();
    EXPECT_EQ(record.transport, "DISK_GET_DRIVE_LAYOUT_EX");
    EXPECT_EQ(record.command, "DRIVE LAYOUT");
    EXPECT_EQ(record.target, "sas0/0:1:0");
    EXPECT_EQ(record.dataIn.length, 48u + 3 * 144);

    using Kind = sim::FaultAction::Kind;
    struct Case {
        const char* what;
        std::function<void(sim::Fault&)> set;
        DWORD code;
        std::vector<uint8_t> input;
        DWORD error;
        size_t returned;
    };
    // Twelve zero bytes ask for StorageDeviceProperty (0) with a standard query (0), which is what
    // the command "PROPERTY 0 QUERY 0" matches.
    std::vector<uint8_t> deviceQuery(12, 0);
    // Each fault is tried with buffers of 8192 and 65536 bytes, so the outcome must not depend on
    // size. Busy with tries = 2 fails both requests. ShortAnswer with bytes = 30 returns 30 bytes
    // fewer than the 74-byte descriptor, 44. A fault on sas0/0:2:0, which is disk1, leaves disk0's
    // 8-byte length reply untouched.
    const Case cases[] = {
        // A layout that never fits, however large the buffer.
        {"insufficient buffer always",
         [](sim::Fault& f) {
             f.match.target = "disk0";
             f.match.command = "DRIVE LAYOUT";
             f.action.kind = Kind::SystemError;
             f.action.error = ERROR_INSUFFICIENT_BUFFER;
         },
         IOCTL_DISK_GET_DRIVE_LAYOUT_EX, {}, ERROR_INSUFFICIENT_BUFFER, 0},
        {"busy",
         [](sim::Fault& f) {
             f.match.transport = "STORAGE_GET_DEVICE_NUMBER";
             f.action.kind = Kind::Busy;
             f.action.tries = 2;
         },
         IOCTL_STORAGE_GET_DEVICE_NUMBER, {}, ERROR_BUSY, 0},
        {"a short property reply",
         [](sim::Fault& f) {
             f.match.command = "PROPERTY 0 QUERY 0";
             f.action.kind = Kind::ShortAnswer;
             f.action.bytes = 30;
         },
         IOCTL_STORAGE_QUERY_PROPERTY, deviceQuery, 0, 40 + 9 + 17 + 5 + 3 - 30},
        {"another disk's fault",
         [](sim::Fault& f) {
             f.match.target = "sas0/0:2:0";
             f.action.kind = Kind::SystemError;
             f.action.error = ERROR_IO_DEVICE;
         },
         IOCTL_DISK_GET_LENGTH_INFO, {}, 0, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing before each case leaves only that case's fault active; clearing after the loop
        // leaves no fault for the tests that follow.
        plat::test::faults().clear();
        sim::Fault fault;
        c.set(fault);
        plat::test::faults().add(fault);
        for (size_t capacity : {size_t{8192}, size_t{65536}}) {
            const Reply r = request("\\\\.\\PhysicalDrive0", c.code, capacity, c.input);
            EXPECT_EQ(r.error, c.error);
            EXPECT_EQ(r.data.size(), c.returned);
        }
    }
    plat::test::faults().clear();
}

TEST_F(DiskRequests, ReadCapacitySixteenCanEndInCheckCondition) {
    loadDescribed();
    sim::Fault fault;
    // The fault matches opcode 0x9E, READ CAPACITY(16). It answers with CHECK CONDITION, sense key
    // 5 (ILLEGAL REQUEST) and additional sense code 0x24.
    fault.match.opcode = 0x9E;
    fault.action.kind = sim::FaultAction::Kind::CheckCondition;
    fault.action.sense.key = 0x05;
    fault.action.sense.asc = 0x24;
    plat::test::faults().add(fault);
    const auto r = storagetest::send(open("\\\\.\\PhysicalDrive0"), {0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0}, 32);
    // The control call itself succeeds. The failure shows in SCSI status 0x02 and in the sense
    // key, the low nibble of fixed-format sense byte 2.
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.record.ScsiStatus, 0x02);
    EXPECT_EQ(r.sense[2] & 0x0F, 0x05);
    plat::test::faults().clear();
}

TEST_F(DiskRequests, ReadCapacitySixteenGivesLogicalBlocksPerPhysicalBlock) {
    loadDescribed();
    // READ CAPACITY(16) has service action 0x10 in byte 1 and an allocation length of 32 in byte
    // 13.
    const std::vector<uint8_t> readCapacity16 = {0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0};
    struct Case {
        const char* object;
        uint8_t exponent;
    };
    // disk0: 4096-byte physical blocks of 512-byte logical ones; disk2: none described.
    for (const Case& c : {Case{"\\\\.\\PhysicalDrive0", 3}, Case{"\\\\.\\PhysicalDrive2", 0}}) {
        SCOPED_TRACE(c.object);
        const auto r = storagetest::send(open(c.object), readCapacity16, 32);
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(r.data.size(), 32u);
        // Byte 13 holds the exponent of logical blocks per physical block: 4096 / 512 = 8 = 2^3,
        // while disk2 describes no physical length and gives 2^0. Bytes 8 to 11 are the big-endian
        // logical block length, 0x200 = 512.
        EXPECT_EQ(r.data[13], c.exponent);
        EXPECT_EQ(slice(r.data, 8, 4), bytes({0, 0, 2, 0}));
    }
}

TEST_F(DiskRequests, ARaidLogicalDriveWithAnAddressIsADiskOfItsAdapter) {
    std::string error;
    ASSERT_TRUE(load(raidStorage(), &error)) << error;
    // Windows' requests, answered from the drive's description.
    EXPECT_EQ(request("\\\\.\\PhysicalDrive5", IOCTL_STORAGE_GET_DEVICE_NUMBER, 12).data,
              bytes({7, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0}));
    // The disk number 5 comes from the \\.\PhysicalDrive5 object, not from the logical number 2.
    // The volume on the drive's only partition reports partition number 1.
    EXPECT_EQ(request(kRaidVolume, IOCTL_STORAGE_GET_DEVICE_NUMBER, 12).data,
              bytes({7, 0, 0, 0, 5, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(le(request("\\\\.\\PhysicalDrive5", IOCTL_DISK_GET_LENGTH_INFO, 8).data, 0, 8), 1024 * kMiB);
    const Reply device = property("\\\\.\\PhysicalDrive5", StorageDeviceProperty, 8192);
    ASSERT_TRUE(device.ok) << device.error;
    EXPECT_EQ(le(device.data, 28, 4), BusTypeRAID);
    EXPECT_EQ(textAt(device.data, le(device.data, 16, 4)), "LOGICAL VOLUME  ");
    EXPECT_EQ(le(property("\\\\.\\PhysicalDrive5", StorageAccessAlignmentProperty, 28).data, 20, 4), 2048u);

    // Plain SCSI at its address reaches the very drive the controller reports:
    // a block written one way reads back the other.
    HANDLE disk = open("\\\\.\\PhysicalDrive5");
    const auto capacity = storagetest::send(disk, {0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0}, 32);
    ASSERT_TRUE(capacity.ok) << capacity.error;
    // 2048 / 512 = 4 = 2^2 logical blocks per physical block.
    EXPECT_EQ(capacity.data[13], 2);
    const std::vector<uint8_t> written(512, 0xA5);
    // WRITE(16) of one block (transfer length in byte 13) at LBA 9 (byte 9, the low byte of the
    // LBA in bytes 2 to 9), sent through the disk object.
    const auto write = storagetest::send(disk, {0x8A, 0, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 1, 0, 0}, 0, written);
    ASSERT_TRUE(write.ok) << write.error;
    EXPECT_EQ(write.record.ScsiStatus, 0);
    const storagetest::Address logical2{2, 0, 0, 0x40, 0, 0, 0, 0};
    // READ(16) of the same block goes through the controller's own pass-through on \\.\Scsi1:,
    // addressed to logical drive 2. Getting the written bytes back shows that both routes reach
    // one store.
    const auto back = storagetest::cissPassThrough(open("\\\\.\\Scsi1:"), logical2,
                                                   {0x88, 0, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 1, 0, 0},
                                                   storagetest::kRead, 512);
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_EQ(back.commandStatus, 0);
    EXPECT_EQ(back.data, written);
}

TEST_F(DiskRequests, RefusesALogicalDrivesDiskFieldsItCannotUseByTheirPath) {
    // Each expected message begins with the JSON pointer of the refused field; this is the pointer
    // to the logical drive.
    const std::string drive = "/storage/adapters/0/ciss/logical/0";
    const json target = {{"name", "disk0"},
                         {"address", {{"path", 0}, {"target", 3}, {"lun", 0}}},
                         {"kind", "scsiDisk"},
                         {"identity", {{"vendor", "SIMVEND"}, {"product", "SIMDISK"}, {"revision", "A100"}, {"serial", "S1"}}}};
    struct Case {
        const char* what;
        std::function<void(json& adapter)> change;
        std::string message;
    };
    // Removing every Windows field leaves layout refused as an unknown key, so a layout is
    // accepted only together with an address. A second drive copied at 0:3:0 and a target at 0:3:0
    // both collide. An object differing from \\.\PhysicalDrive5 only in case is also refused. A
    // partition at 1 MiB of length 1024 MiB ends past 1 GiB.
    const Case cases[] = {
        {"objects without an address", [](json& a) { a["ciss"]["logical"][0].erase("address"); },
         drive + "/objects: a logical drive needs an address for objects"},
        {"Windows fields without an address",
         [](json& a) {
             json& d = a["ciss"]["logical"][0];
             for (const char* key : {"address", "objects", "busType", "physicalBlockLength"}) {
                 d.erase(key);
             }
         },
         drive + "/layout: unknown key"},
        {"a second drive at its address",
         [](json& a) {
             json second = a["ciss"]["logical"][0];
             second["number"] = 3;
             second["objects"] = json::array();
             second["layout"] = {{"style", "raw"}};
             a["ciss"]["logical"].push_back(second);
         },
         "/storage/adapters/0/ciss/logical/1/address: another logical drive has this address"},
        {"a target at its address", [&](json& a) { a["targets"] = json::array({target}); },
         "/storage/adapters/0/targets/0: another target has its address"},
        {"an object another disk has",
         [&](json& a) {
             json other = target;
             other["address"]["target"] = 4;
             other["objects"] = {"\\\\.\\physicaldrive5"};
             a["targets"] = json::array({other});
         },
         "/storage/adapters/0/targets/0/objects/0: \"\\\\.\\physicaldrive5\" names another object already"},
        {"a partition past the drive",
         [](json& a) { a["ciss"]["logical"][0]["layout"]["partitions"][0]["length"] = 1024 * kMiB; },
         drive + "/layout/partitions/0/length: the partition ends past the disk's 1073741824 bytes"},
        {"a bus it does not know", [](json& a) { a["ciss"]["logical"][0]["busType"] = "fibre"; },
         drive + "/busType: \"fibre\" is not one of"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        json storage = raidStorage();
        c.change(storage["adapters"][0]);
        std::string error;
        EXPECT_FALSE(load(storage, &error));
        // The message is matched as a substring, so any text after it, such as a list of allowed
        // values, is not checked.
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST_F(DiskRequests, RefusesALayoutFieldItCannotUseByItsPath) {
    const std::string disk = "/storage/adapters/0/targets/0";
    struct Case {
        const char* what;
        std::function<void(json& target)> change;
        std::string message;
    };
    // Partition 3 at 517 MiB with 600 MiB would end at 1117 MiB, past 1024 MiB. boot belongs to
    // MBR partitions only. A disk with partitions needs a PhysicalDriveN object, so keeping just
    // the interface path is refused. 16777216 / 128 = 2^17 logical blocks per physical block,
    // beyond the 2^15 that READ CAPACITY(16)'s 4-bit exponent can express.
    const Case cases[] = {
        {"a style it does not know", [](json& t) { t["layout"]["style"] = "apm"; },
         disk + "/layout/style: \"apm\" is not one of \"mbr\", \"gpt\", \"raw\""},
        {"a GPT disk without its id", [](json& t) { t["layout"].erase("diskId"); }, disk + "/layout/diskId: is missing"},
        {"a partition past the disk", [](json& t) { t["layout"]["partitions"][2]["length"] = 600 * kMiB; },
         disk + "/layout/partitions/2/length: the partition ends past the disk's 1073741824 bytes"},
        {"an offset off the sector", [](json& t) { t["layout"]["partitions"][0]["offset"] = 1000; },
         disk + "/layout/partitions/0/offset: is not a multiple of 512"},
        {"one number twice", [](json& t) { t["layout"]["partitions"][1]["number"] = 1; },
         disk + "/layout/partitions/1/number: another partition has number 1"},
        {"a GUID that is none", [](json& t) { t["layout"]["partitions"][0]["type"] = "{E3C9E316-0B5C-4DB8-817D}"; },
         disk + "/layout/partitions/0/type: \"{E3C9E316-0B5C-4DB8-817D}\" is not a GUID"},
        {"an MBR field on a GPT disk", [](json& t) { t["layout"]["partitions"][0]["boot"] = true; },
         disk + "/layout/partitions/0/boot: unknown key"},
        {"a volume name that is none", [](json& t) { t["layout"]["partitions"][1]["volume"] = "C:\\"; },
         disk + "/layout/partitions/1/volume: \"C:\\\" is not a volume name"},
        {"a mount point at a drive root", [](json& t) { t["layout"]["partitions"][2]["mountPoints"] = {"E:\\"}; },
         disk + "/layout/partitions/2/mountPoints/0: \"E:\\\" is not a folder below a drive root"},
        {"mount points without a volume", [](json& t) { t["layout"]["partitions"][0]["mountPoints"] = {"C:\\M\\"}; },
         disk + "/layout/partitions/0/mountPoints: mount points need a volume"},
        {"partitions without a disk number", [](json& t) { t["objects"] = {kDisk0Interface}; },
         disk + "/layout: a disk with partitions needs a \\\\.\\PhysicalDriveN object"},
        {"a bus it does not know", [](json& t) { t["busType"] = "fibre"; }, disk + "/busType: \"fibre\" is not one of"},
        {"a physical block below the logical", [](json& t) { t["physicalBlockLength"] = 256; },
         disk + "/physicalBlockLength: 256 is out of range"},
        {"a physical block not a power of two", [](json& t) { t["physicalBlockLength"] = 1536; },
         disk + "/physicalBlockLength: is not a power of two"},
        {"a physical block of more logical ones than READ CAPACITY can tell",
         [](json& t) {
             t["blockLength"] = 128;
             t["blocks"] = 16777216;
             t["physicalBlockLength"] = 16777216;
         },
         disk + "/physicalBlockLength: is more than 2^15 logical blocks"},
        {"an NAA of odd length", [](json& t) { t["identifiers"][0]["value"] = "600507680182"; },
         disk + "/identifiers/0/value: \"600507680182\" is not hexadecimal of the length"},
        {"an association it does not know", [](json& t) { t["identifiers"][0]["association"] = "target"; },
         disk + "/identifiers/0/association: \"target\" is not one of \"device\", \"port\""},
        {"a flaw it does not know", [](json& t) { t["replyFlaws"] = {"garbage"}; },
         disk + "/replyFlaws/0: \"garbage\" is not one of"},
    };
    // Each case edits disk0 of an otherwise valid description, so the expected message comes from
    // that one edit.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        json storage = describedStorage();
        c.change(storage["adapters"][0]["targets"][0]);
        std::string error;
        EXPECT_FALSE(load(storage, &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

} // namespace

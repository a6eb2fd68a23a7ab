// Reading what disks and volumes answer: the identifier lists, the device
// identification page, the device descriptor's texts, the drive layout and
// the volumes' mount paths, from reply buffers built here (well-formed and
// hostile).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/disk_ioctl.h"
#include "platform/storage_query.h"
#include "velk/system/AdapterDiskScan.h"
#include "velk/system/DiskDescriptor.h"
#include "velk/system/DiskGeometry.h"
#include "velk/system/DiskIdentifiers.h"
#include "velk/system/PartitionTable.h"
#include "velk/system/VolumeMountPoints.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the value in host byte order at a byte offset with no bounds check, so the caller keeps
// offset+4 (or offset+2 for put16) inside the buffer; memcpy avoids unaligned stores.
void put32(Bytes& reply, size_t offset, uint32_t value) { std::memcpy(reply.data() + offset, &value, 4); }
void put16(Bytes& reply, size_t offset, uint16_t value) { std::memcpy(reply.data() + offset, &value, 2); }

// A location of "Channel N" matches when N equals the text after the device id's last '&', or the
// whole id when there is none; the match is exact, so "10" matches neither "1" nor "10" in the
// wrong places, and a location shorter than "Channel " never matches.
TEST(IdeChannelMatch, ComparesTheChannelNumberWithTheIdAfterItsLastAmpersand) {
    struct Case {
        const char* location;
        const char* deviceId;
        bool matches;
    };
    const Case cases[] = {
        {"Channel 1", "PCIIDE\\IDECHANNEL\\4&2D3F&0&1", true},
        {"Channel 1", "PCIIDE\\IDECHANNEL\\4&2D3F&0&0", false},
        {"Channel 0", "PCIIDE\\IDECHANNEL\\4&2D3F&0&0", true},
        {"Channel 1", "1", true},                                 // no '&': the whole id
        {"Channel 10", "PCIIDE\\IDECHANNEL\\4&2D3F&0&1", false},  // compared whole, not as a prefix
        {"Channel 1", "PCIIDE\\IDECHANNEL\\4&2D3F&0&10", false},
        {"Channel", "PCIIDE\\IDECHANNEL\\4&2D3F&0&1", false},     // shorter than "Channel "
        {"", "", false},
    };
    // Both strings go into the failure message, so a failing case can be told from its neighbours.
    for (const Case& c : cases) {
        EXPECT_EQ(Core::SysMod::MatchesIdeChannel(c.location, c.deviceId), c.matches)
            << c.location << " / " << c.deviceId;
    }
}

// A StorageDeviceIdProperty reply: identifiers one after another, each
// pointing at the next, in a buffer of `size` bytes.
class IdReply {
public:
    // The zero fill is what terminates the walk: the last identifier keeps a next offset of 0, and
    // bytes past end() stay 0.
    explicit IdReply(size_t size = 8192) : bytes_(size, 0) {}

    // Each identifier header is 16 bytes: code set at +0, type at +4, 16-bit identifier size at
    // +8, 16-bit next offset at +10 and association at +12, with the bytes from +16. Nothing
    // checks that the identifier fits the buffer.
    IdReply& add(uint32_t type, uint32_t association, const Bytes& identifier, uint32_t codeSet = 1) {
        // last_ of 0 means no identifier yet, since the first one sits at 12. Otherwise the
        // previous header's next offset is patched to reach this one, e.g. 36 - 12 = 24.
        if (last_ != 0) {
            put16(bytes_, last_ + 10, static_cast<uint16_t>(end_ - last_));
        }
        put32(bytes_, end_, codeSet);
        put32(bytes_, end_ + 4, type);
        put16(bytes_, end_ + 8, static_cast<uint16_t>(identifier.size()));
        put32(bytes_, end_ + 12, association);
        std::memcpy(bytes_.data() + end_ + 16, identifier.data(), identifier.size());
        last_ = end_;
        // Entries are padded to a multiple of 4: an 8-byte NAA gives 24, a 12-byte name string
        // gives 28, and a 5-byte identifier gives (21 + 3) & ~3 = 24.
        end_ += (16 + identifier.size() + 3) & ~size_t{3};
        // The count at byte 8 is rewritten on every add, so it always equals the number of
        // identifiers added until count() overrides it.
        put32(bytes_, 8, ++count_);
        return *this;
    }
    // Changes only the stored count and leaves the identifiers, so a test can make the count
    // disagree with the chain.
    IdReply& count(uint32_t value) {
        put32(bytes_, 8, value);
        return *this;
    }
    // Rewrites a field of the n-th identifier's header.
    IdReply& nextOffset(size_t index, uint16_t value) {
        // offsetOf follows the next offsets as they stand, so after nextOffset(0, 0) any later
        // index resolves back to 12. Edit higher indices first.
        put16(bytes_, offsetOf(index) + 10, value);
        return *this;
    }
    IdReply& identifierSize(size_t index, uint16_t value) {
        put16(bytes_, offsetOf(index) + 8, value);
        return *this;
    }
    // The whole buffer is passed, including its zero tail, so the walk's limit is the buffer size
    // and not end().
    std::string pick() const { return Core::SysMod::PickDiskIdentifier(bytes_.data(), bytes_.size()); }
    size_t end() const { return end_; }

private:
    // Starts at the first identifier and adds each header's next offset, e.g. index 1 of a reply
    // built from two 8-byte NAAs is 12 + 24 = 36.
    size_t offsetOf(size_t index) const {
        size_t offset = 12;
        for (size_t i = 0; i < index; ++i) {
            uint16_t next = 0;
            std::memcpy(&next, bytes_.data() + offset + 10, 2);
            offset += next;
        }
        return offset;
    }

    Bytes bytes_;
    // Identifiers start after the 12-byte reply header, whose count is at byte 8.
    size_t end_ = 12;
    size_t last_ = 0;
    uint32_t count_ = 0;
};

// The expectations show an NAA or EUI-64 identifier turned into uppercase hex, two digits per byte
// in byte order; this one is 16 bytes and the next two are 8.
const Bytes kDeviceNaa = {0x60, 0x05, 0x07, 0x68, 0x01, 0x80, 0x81, 0x2A, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x11};
const Bytes kPortNaa = {0x50, 0x00, 0xC5, 0x00, 0x12, 0x34, 0xAB, 0xCD};
const Bytes kOtherNaa = {0x50, 0x01, 0x43, 0x80, 0x00, 0x00, 0x00, 0x01};
const Bytes kEui64 = {0x00, 0x25, 0x38, 0x5A, 0x71, 0xB0, 0x12, 0x34};
// The name string has trailing NULs; the expected text "eui.0025" stops at the first one.
const Bytes kNameString = {'e', 'u', 'i', '.', '0', '0', '2', '5', 0, 0, 0, 0};

// Short names for the identifier types and associations used to build replies.
constexpr uint32_t kNaa = StorageIdTypeFCPHName;
constexpr uint32_t kEui = StorageIdTypeEUI64;
constexpr uint32_t kName = StorageIdTypeScsiNameString;
constexpr uint32_t kDevice = StorageIdAssocDevice;
constexpr uint32_t kPort = StorageIdAssocPort;

// An NAA counts only at 8 or 16 bytes (a 12-byte one is passed over). A later device NAA replaces
// an earlier one, a port NAA is taken and stops the search, and without an NAA the first EUI-64 or
// name string wins. Type 7 yields nothing.
TEST(DiskIdentifier, PrefersTheLastNaaUpToAPortOneThenANameOrEui64) {
    struct Case {
        const char* name;
        IdReply reply;
        std::string expected;
    };
    // Each case holds its own 8192-byte reply, built once when the array is initialised.
    const Case cases[] = {
        {"device NAA then port NAA", IdReply().add(kNaa, kDevice, kDeviceNaa).add(kNaa, kPort, kPortNaa),
         "5000C5001234ABCD"},
        {"port NAA ends the search", IdReply().add(kNaa, kPort, kPortNaa).add(kNaa, kDevice, kDeviceNaa),
         "5000C5001234ABCD"},
        {"a later device NAA replaces an earlier one",
         IdReply().add(kNaa, kDevice, kOtherNaa).add(kEui, kDevice, kEui64).add(kNaa, kDevice, kDeviceNaa),
         "600507680180812A4000000000000011"},
        {"an NAA of 12 bytes does not count", IdReply().add(kNaa, kDevice, Bytes(12, 0x61)).add(kName, kDevice, kNameString, 3),
         "eui.0025"},
        {"only a SCSI name string", IdReply().add(kName, kDevice, kNameString, 3), "eui.0025"},
        {"only an EUI-64", IdReply().add(kEui, kDevice, kEui64), "0025385A71B01234"},
        {"the first of EUI-64 and name", IdReply().add(kEui, kDevice, kEui64).add(kName, kDevice, kNameString, 3),
         "0025385A71B01234"},
        {"nothing usable", IdReply().add(7, kDevice, kPortNaa), ""},
        {"no identifiers", IdReply(), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.reply.pick(), c.expected) << c.name;
    }
}

TEST(DiskIdentifier, TheWalkStaysInsideTheReplyAndItsCount) {
    struct Case {
        const char* name;
        IdReply reply;
        std::string expected;
    };
    // Built from two 8-byte NAAs at 12 and 36, with the first's next offset 24 and end() 60. Read
    // normally, it gives the second, later NAA, so getting the first one back shows that the walk
    // stopped early.
    const IdReply two = IdReply().add(kNaa, kDevice, kOtherNaa).add(kNaa, kDevice, kPortNaa);
    // A 60-byte buffer ends exactly where the second identifier ends, so reading it shows the
    // bound is inclusive.
    IdReply endsInside(60);
    endsInside.add(kNaa, kDevice, kOtherNaa).add(kNaa, kDevice, kPortNaa);  // the second ends at byte 60
    // Size 8192 - 40 puts the second identifier's bytes at 52..8203, past 8192. A next offset of
    // 0xFFF0 from 12 lands far beyond the buffer.
    const Case cases[] = {
        {"a next offset of 0 ends the walk", IdReply(two).nextOffset(0, 0), "5001438000000001"},
        {"the count ends the walk", IdReply(two).count(1), "5001438000000001"},
        {"a count of 0 reads nothing", IdReply(two).count(0), ""},
        {"an identifier whose bytes leave the reply is not read", IdReply(two).identifierSize(1, 8192 - 40),
         "5001438000000001"},
        {"a next offset past the reply ends the walk", IdReply(two).nextOffset(0, 0xFFF0), "5001438000000001"},
        {"an identifier ending at the reply's end is read", endsInside, "5000C5001234ABCD"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.reply.pick(), c.expected) << c.name;
    }
    // The count becomes 0x01010101 and every size and next offset becomes 257, so only the buffer
    // bound can stop the walk.
    const Bytes ones(8192, 0x01);  // count, sizes and next offsets all 0x0101...
    EXPECT_EQ(Core::SysMod::PickDiskIdentifier(ones.data(), ones.size()), "") << "a reply of 0x01 bytes";
    // With count 3, a length of 11 cannot hold the 12-byte reply header, and 20 holds only 8 of
    // the first identifier's 16 header bytes.
    Bytes header(20, 0);
    put32(header, 8, 3);
    EXPECT_EQ(Core::SysMod::PickDiskIdentifier(header.data(), 11), "") << "shorter than the header";
    EXPECT_EQ(Core::SysMod::PickDiskIdentifier(header.data(), 20), "") << "identifier header cut off";
}

// A device identification page in a buffer of 1024 bytes.
Bytes devicePage(const std::vector<Bytes>& descriptors) {
    // Byte 1 is the page code. Bytes 2-3 hold the descriptors' total length big-endian, unlike the
    // host order of IdReply, e.g. one 20-byte designator gives offset 24 and bytes 0x00, 0x14.
    Bytes page(1024, 0);
    page[1] = 0x83;
    size_t offset = 4;
    for (const Bytes& descriptor : descriptors) {
        std::memcpy(page.data() + offset, descriptor.data(), descriptor.size());
        offset += descriptor.size();
    }
    page[2] = static_cast<uint8_t>((offset - 4) >> 8);
    page[3] = static_cast<uint8_t>(offset - 4);
    return page;
}

// A 4-byte designator header (code set, type byte, a zero byte, one length byte), so the bytes
// must not exceed 255.
Bytes designator(uint8_t codeSet, uint8_t typeByte, const Bytes& bytes) {
    Bytes descriptor = {codeSet, typeByte, 0, static_cast<uint8_t>(bytes.size())};
    descriptor.insert(descriptor.end(), bytes.begin(), bytes.end());
    return descriptor;
}

// The designator built with type byte 0x03 is taken, and the one with 0x13 is skipped. Of two 0x03
// NAAs the first wins, and the vendor designator before them is stepped over by its length.
TEST(DiskPageIdentifier, TakesTheFirstLogicalUnitNaaOfAPageThatFits) {
    const Bytes vendor = designator(2, 0x01, Bytes(24, 'A'));
    const Bytes portNaa = designator(1, 0x13, kPortNaa);
    const Bytes unitNaa = designator(1, 0x03, kDeviceNaa);
    const Bytes otherUnitNaa = designator(1, 0x03, kOtherNaa);
    using Core::SysMod::PickPageIdentifier;
    EXPECT_EQ(PickPageIdentifier(devicePage({vendor, portNaa, unitNaa, otherUnitNaa}).data(), 1024),
              "600507680180812A4000000000000011");
    EXPECT_EQ(PickPageIdentifier(devicePage({vendor, portNaa}).data(), 1024), "");

    // A declared length of 1020 plus the 4-byte header reaches exactly 1024, and the expectation
    // is that such a page is refused.
    Bytes full = devicePage({unitNaa});
    full[2] = 0x03;
    full[3] = 0xFC;  // 1020: the page does not fit the 1024 bytes read
    EXPECT_EQ(PickPageIdentifier(full.data(), 1024), "");
    // The vendor designator takes bytes 4..31 and the NAA 32..51, while a length of 38 ends the
    // page at 42, inside the NAA.
    Bytes cut = devicePage({vendor, unitNaa});
    cut[3] = static_cast<uint8_t>(vendor.size() + 10);  // the page ends inside the NAA designator
    EXPECT_EQ(PickPageIdentifier(cut.data(), 1024), "");
    // Three bytes cannot hold the page's 4-byte header.
    EXPECT_EQ(PickPageIdentifier(cut.data(), 3), "");
}

// Several bus codes share a name, and 0, 2 and 7 fall to OTHER. DiskModelText trims both texts and
// pads a shorter vendor to 8 characters before the product. A longer vendor is joined unpadded,
// and an empty side yields the other alone.
TEST(DiskDescriptor, BusTypesAndModelTexts) {
    struct Bus {
        uint32_t type;
        const char* name;
    };
    for (const Bus& bus : {Bus{3, "ATA"}, Bus{11, "ATA"}, Bus{1, "SCSI"}, Bus{10, "SCSI"}, Bus{8, "RAID"},
                           Bus{17, "NVME"}, Bus{7, "OTHER"}, Bus{2, "OTHER"}, Bus{0, "OTHER"}}) {
        EXPECT_STREQ(Core::SysMod::DiskBusTypeName(bus.type), bus.name) << bus.type;
    }
    using Core::SysMod::DiskModelText;
    EXPECT_EQ(DiskModelText("ATA", "DISK 01"), "ATA     DISK 01");
    EXPECT_EQ(DiskModelText("", "DISK 01"), "DISK 01");
    EXPECT_EQ(DiskModelText(" ATA  ", "  DISK 01 \t"), "ATA     DISK 01");
    EXPECT_EQ(DiskModelText("LONGVENDOR", "X"), "LONGVENDORX");
    EXPECT_EQ(DiskModelText("SIMVEND", ""), "SIMVEND");
}

// A StorageDeviceProperty reply of `size` bytes with texts placed at offsets.
struct DescriptorReply {
    Bytes bytes;
    // Only the bus type is set, so every text offset starts at 0.
    explicit DescriptorReply(size_t size = 8192, uint32_t busType = BusTypeSas) : bytes(size, 0) {
        put32(bytes, offsetof(STORAGE_DEVICE_DESCRIPTOR, BusType), busType);
    }
    // Stores the offset even when it lies outside the buffer, which leaves only the offset. The
    // text is clipped at the buffer's end, e.g. 12 characters at 120 in 128 bytes keep "ABCDEFGH".
    DescriptorReply& text(size_t field, uint32_t offset, const std::string& value, bool nul = true) {
        put32(bytes, field, offset);
        if (offset < bytes.size()) {
            std::memcpy(bytes.data() + offset, value.data(), std::min(value.size(), bytes.size() - offset));
            // The NUL is skipped when asked or when no byte is left after the text, so the text
            // runs to the buffer's end.
            if (nul && offset + value.size() < bytes.size()) {
                bytes[offset + value.size()] = 0;
            }
        }
        return *this;
    }
    // A fresh DeviceAddress each call, so cases do not share fields.
    Core::SysMod::DeviceAddress apply() const {
        Core::SysMod::DeviceAddress fields;
        Core::SysMod::ApplyDiskDescriptor(bytes.data(), bytes.size(), fields);
        return fields;
    }
};

// Field positions come from the platform structure itself, so the replies follow its layout.
constexpr size_t kVendor = offsetof(STORAGE_DEVICE_DESCRIPTOR, VendorIdOffset);
constexpr size_t kProduct = offsetof(STORAGE_DEVICE_DESCRIPTOR, ProductIdOffset);
constexpr size_t kSerial = offsetof(STORAGE_DEVICE_DESCRIPTOR, SerialNumberOffset);

TEST(DiskDescriptor, TextsEndAtNulOrTheReplyAndOffsetsOutsideGiveNone) {
    using namespace Core::SysMod;
    struct Case {
        const char* name;
        DescriptorReply reply;
        std::string model;
        std::string serial;
    };
    // A vendor offset of 0 or outside the buffer drops only the vendor. A product offset at the
    // size (8192) or a serial offset of 0 empties both model and serial, while the bus type is
    // still set.
    const Case cases[] = {
        {"texts with NULs",
         DescriptorReply().text(kVendor, 64, "ATA").text(kProduct, 80, "DISK 01").text(kSerial, 100, "  WD-123 "),
         "ATA     DISK 01", "WD-123"},
        {"vendor offset 0", DescriptorReply().text(kProduct, 80, "DISK 01").text(kSerial, 100, "S1"), "DISK 01", "S1"},
        {"vendor offset outside", DescriptorReply().text(kVendor, 9000, "X").text(kProduct, 80, "P").text(kSerial, 100, "S"),
         "P", "S"},
        {"serial without NUL ends with the reply",
         DescriptorReply(128).text(kProduct, 80, "P").text(kSerial, 120, "ABCDEFGHIJKL", false), "P", "ABCDEFGH"},
        {"product offset outside", DescriptorReply().text(kProduct, 8192, "P").text(kSerial, 100, "S"), "", ""},
        {"serial offset 0", DescriptorReply().text(kVendor, 64, "V").text(kProduct, 80, "P"), "", ""},
    };
    for (const Case& c : cases) {
        const DeviceAddress fields = c.reply.apply();
        EXPECT_EQ(fields[FieldModel], c.model) << c.name;
        EXPECT_EQ(fields[FieldSerialNumber], c.serial) << c.name;
        EXPECT_EQ(fields[FieldBusType], "SCSI") << c.name;
    }
}

// Bytes 0-7 hold the last block big-endian and the count is one more, 1953525167 + 1. Bytes 8-11
// hold the block length (0x0200 = 512), and byte 13's exponent scales it, e.g. 512 << 3 = 4096.
TEST(ReadCapacityData, CountsBlocksAndScalesThePhysicalBlockByItsExponent) {
    struct Case {
        const char* name;
        uint8_t exponent;
        uint32_t returned;
        bool taken;
        uint64_t blockCount;
        uint64_t physicalBlockSize;
    };
    const Case cases[] = {
        {"exponent 3", 3, 32, true, 1953525168, 4096},
        {"exponent 0 keeps the physical size", 0, 32, true, 1953525168, 512},
        {"12 bytes: no exponent byte", 3, 12, true, 1953525168, 512},
        {"11 bytes are not an answer", 3, 11, false, 7, 512},
    };
    for (const Case& c : cases) {
        Bytes data(32, 0);
        const uint64_t last = 1953525167;
        // i = 0 takes the most significant byte, giving big-endian order.
        for (int i = 0; i < 8; ++i) {
            data[i] = static_cast<uint8_t>(last >> (56 - 8 * i));
        }
        data[10] = 0x02;  // block length 512
        data[13] = c.exponent;
        Core::SysMod::DiskGeometry geometry;
        // Preset values show what is left alone: 12 bytes stop before byte 13, so the physical
        // size keeps 512, and 11 bytes keep the block count at 7 as well.
        geometry.blockCount = 7;
        geometry.physicalBlockSize = 512;
        EXPECT_EQ(Core::SysMod::ApplyCapacityData(data.data(), c.returned, geometry), c.taken) << c.name;
        EXPECT_EQ(geometry.blockCount, c.blockCount) << c.name;
        EXPECT_EQ(geometry.physicalBlockSize, c.physicalBlockSize) << c.name;
    }
}

TEST(DriveLayoutReply, EntriesBeyondTheReplyAreNotRead) {
    // A 48-byte header, then entries of 144 bytes each: start at +8, length at +16 and number at
    // +24.
    const size_t size = 48 + 2 * 144;
    Bytes layout(size, 0);
    put32(layout, 0, PARTITION_STYLE_MBR);
    put32(layout, 4, 1000);  // more entries than the reply holds
    for (size_t i = 0; i < 2; ++i) {
        const size_t entry = 48 + 144 * i;
        const uint64_t start = 1048576 * (i + 1);
        const uint64_t length = 512 * 100;
        std::memcpy(layout.data() + entry + 8, &start, 8);
        std::memcpy(layout.data() + entry + 16, &length, 8);
        put32(layout, entry + 24, static_cast<uint32_t>(i + 1));
    }
    Common::list<DiskExtentInfo> records;
    // Only the two entries inside the 336 bytes are read despite a count of 1000. Records are in
    // 512-byte units: 1048576 / 512 = 2048, and 51200 / 512 = 100.
    EXPECT_EQ(Core::SysMod::AppendPartitionRecords(layout.data(), size, records), 2u);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records.begin()->offset, 2048u);
    EXPECT_EQ(records.begin()->size, 100u);
    // 47 bytes cannot hold the header, so nothing is appended and the list stays at two.
    EXPECT_EQ(Core::SysMod::AppendPartitionRecords(layout.data(), 47, records), 0u);
}

TEST(MountPaths, JoinedByCommaWithinTheBuffer) {
    using Core::SysMod::JoinMountPaths;
    // sizeof includes the literal's own NUL, so the list ends in an empty string.
    const char two[] = "C:\\\0D:\\Data\\\0";  // and the literal's own NUL ends the list
    EXPECT_EQ(JoinMountPaths(two, sizeof two), "C:\\,D:\\Data\\");
    // An empty first path ends the list at once.
    EXPECT_EQ(JoinMountPaths("\0", 2), "");
    const char unterminated[] = {'E', ':', '\\', 0, 'F', ':'};
    // The last path runs to the buffer's end without a NUL and is still taken.
    EXPECT_EQ(JoinMountPaths(unterminated, sizeof unterminated), "E:\\,F:");
    EXPECT_EQ(JoinMountPaths(nullptr, 10), "");
}

TEST(MountPaths, ARecordTakesTheFirstVolumeStartingInsideIt) {
    Core::SysMod::VolumeStarts starts;
    starts.insertOrReplace({2048, "C:\\"});
    starts.insertOrReplace({3000, "C:\\Mount\\"});
    starts.insertOrReplace({10240, "E:\\"});
    Common::list<DiskExtentInfo> records;
    const uint64_t layout[][2] = {{2048, 8192}, {1024, 1024}, {10240, 1}, {8192, 2048}, {20000, 100}};
    for (const auto& [offset, size] : layout) {
        DiskExtentInfo record;
        record.offset = offset;
        record.size = size;
        records.push_back(record);
    }
    // Records are updated in place, and a record with no volume keeps an empty mount point.
    Core::SysMod::AssignMountPoints(starts, records);
    std::vector<std::string> mounts;
    for (const DiskExtentInfo& record : records) {
        mounts.push_back(record.mountPoint);
    }
    // 1024+1024 ends where C:\ starts; 8192+2048 ends where E:\ starts.
    EXPECT_EQ(mounts, (std::vector<std::string>{"C:\\", "", "E:\\", "", ""}));
}

}  // namespace

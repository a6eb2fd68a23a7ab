// Drive maps and per-drive arrays: their sizes on controllers of different
// limits, where they are found in a reply, what a reply that points outside
// itself gives, and what is cleared before a reply goes back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "velk/commands/DriveMap.h"
#include "velk/commands/DriveMapInstances.h"
#include "velk/commands/DriveMapTemplates.h"

namespace {

// A controller's BMIC side reduced to its limits.
class Limits : public BMICDevice {
public:
    Limits(uint16_t logical, uint16_t physical) : logical_(logical), physical_(physical) {}
    uint16_t GetMaxLogicalDrives() override { return logical_; }
    uint16_t GetMaxPhysicalDrives() override { return physical_; }
    bool Execute(BmicCommand&) override { return false; }
    uint32_t GetTransferSize(uint8_t) override { return 0; }
    void SetTransferSize(uint8_t, uint32_t) override {}

private:
    uint16_t logical_;
    uint16_t physical_;
};

using ConfigReply = DriveMaps::LogicalDriveConfigReply;
using DataDrives = DriveMaps::LogicalDriveConfigMap46;
using SurfaceReply = DriveMaps::SurfaceStatusReply;

// The same bytes as another reply record.
template <class Reply, class From>
Reply As(const From& reply) {
    return Reply::FromBytes(reply.bytes(), reply.byte_size());
}

// A reply of size bytes, none of them zero: byte i holds i mod 255 + 1.
template <class Reply>
Reply Patterned(size_t size) {
    Reply reply = Reply::ZeroFilled(size);
    for (size_t i = 0; i < size; ++i) {
        reply.bytes()[i] = static_cast<unsigned char>(i % 255 + 1);
    }
    return reply;
}

template <class Reply>
void Put(Reply& reply, size_t position, uint64_t value, size_t width) {
    for (size_t i = 0; i < width; ++i) {
        reply.bytes()[position + i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

template <class Reply>
std::vector<unsigned char> At(const Reply& reply, size_t position, size_t count) {
    return std::vector<unsigned char>(reply.bytes() + position, reply.bytes() + position + count);
}

std::vector<unsigned char> Bytes(const DriveMap& map) {
    return std::vector<unsigned char>(map.GetBytes(), map.GetBytes() + map.GetSize());
}

bool AllZero(const DriveMap& map) {
    for (unsigned char b : Bytes(map)) {
        if (b != 0) return false;
    }
    return true;
}

TEST(DriveMap, PlainMapsFollowTheControllerLimits) {
    struct Case {
        uint16_t limit;
        size_t logicalBytes;
        size_t physicalBytes;
    } cases[] = {{0, 4, 16}, {32, 4, 16}, {33, 5, 16}, {128, 16, 16}, {129, 17, 17}, {512, 64, 64}, {0xFFFF, 8192, 8192}};
    for (const Case& c : cases) {
        Limits controller(c.limit, c.limit);
        LogicalDriveMap logical(controller);
        PhysicalDriveMap physical(controller);
        EXPECT_EQ(logical.GetSize(), c.logicalBytes) << c.limit;
        EXPECT_EQ(logical.GetBitCount(), 8 * c.logicalBytes) << c.limit;
        EXPECT_EQ(physical.GetSize(), c.physicalBytes) << c.limit;
        EXPECT_EQ(physical.GetBitCount(), 8 * c.physicalBytes) << c.limit;
        EXPECT_TRUE(AllZero(logical) && AllZero(physical)) << c.limit;
        EXPECT_FALSE(physical.IsIndirect());
    }
}

TEST(DriveMap, BitsOutsideTheMapReadClearAndAreNeverWritten) {
    Limits controller(32, 129);
    PhysicalDriveMap map(controller);  // 17 bytes: bits 0 to 135
    map.SetBit(0);
    map.SetBit(9);
    map.SetBit(135);
    for (size_t outside : {size_t{136}, size_t{1000}, size_t{0xFFFF}, SIZE_MAX}) {
        map.SetBit(outside);
        EXPECT_FALSE(map.IsBitSet(outside)) << outside;
    }
    EXPECT_EQ(Bytes(map), (std::vector<unsigned char>{1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80}));
    EXPECT_TRUE(map.IsBitSet(9));
    EXPECT_FALSE(map.IsBitSet(8));

    // A copy owns bytes of its own.
    PhysicalDriveMap copy(map);
    copy.SetBit(8);
    EXPECT_TRUE(copy.IsBitSet(9) && copy.IsBitSet(8));
    EXPECT_FALSE(map.IsBitSet(8));
    map = copy;
    EXPECT_TRUE(map.IsBitSet(8));
    EXPECT_NE(map.GetBytes(), copy.GetBytes());
}

// The data-drive map of a logical-drive configuration: the 16 bytes at 98 up
// to 128 drives, else one bit per drive where the 16-bit field at 250 says.
TEST(DriveMap, PhysicalDriveBitmapLayouts) {
    struct Case {
        uint16_t limit;
        size_t replySize;
        uint16_t offsetField;
        size_t expectedAt;
        size_t expectedSize;
    } cases[] = {
        {128, 1024, 600, 98, 16},   // the offset field is not read
        {129, 1024, 300, 300, 17},
        {512, 1024, 600, 600, 64},
        {512, 664, 600, 600, 64},   // the map ends with the reply
        {1024, 2048, 1024, 1024, 128},
    };
    for (const Case& c : cases) {
        Limits controller(32, c.limit);
        ConfigReply reply = Patterned<ConfigReply>(c.replySize);
        Put(reply, 250, c.offsetField, 2);
        DataDrives map(controller, reply);
        EXPECT_EQ(map.GetSize(), c.expectedSize) << c.limit;
        EXPECT_EQ(map.GetBitCount(), 8 * c.expectedSize) << c.limit;
        EXPECT_EQ(map.IsIndirect(), c.limit > 128) << c.limit;
        EXPECT_EQ(Bytes(map), At(reply, c.expectedAt, c.expectedSize)) << c.limit;
    }
}

// A reply whose offset field points outside it, a map that would run past
// its end, or a reply too short to hold the field: the map keeps its size
// and stays zero-filled.
TEST(DriveMap, HostileOffsetsLeaveTheMapEmpty) {
    struct Case {
        uint16_t limit;
        size_t replySize;
        uint16_t offsetField;
    } cases[] = {
        {512, 1024, 0xFFFF},
        {512, 1024, 1024},
        {512, 1024, 961},   // 64 bytes from 961 end one byte past the reply
        {129, 1024, 1008},  // 17 bytes from 1008 end one past
        {512, 251, 16},     // the field's second byte is past the reply
        {128, 113, 0},      // the direct map runs past a short reply
        {512, 0, 0},
    };
    for (const Case& c : cases) {
        Limits controller(32, c.limit);
        ConfigReply reply = Patterned<ConfigReply>(1024);
        Put(reply, 250, c.offsetField, 2);
        ConfigReply shortened = ConfigReply::FromBytes(reply.bytes(), c.replySize);
        DataDrives map(controller, shortened);
        EXPECT_EQ(map.GetSize(), c.limit > 128 ? (c.limit + 7u) / 8 : 16u) << c.offsetField;
        EXPECT_TRUE(AllZero(map)) << c.limit << " " << c.replySize << " " << c.offsetField;
    }
}

TEST(DriveMap, LogicalDriveBitmapOfTheCacheStatus) {
    using CacheMap = DriveMaps::CacheConfigStatusLogicalDriveMap0;
    Limits controller(64, 128);
    DriveMaps::CacheConfigStatusReply reply = Patterned<DriveMaps::CacheConfigStatusReply>(512);

    // A length of 9 or less: the 32-bit value at 0.
    Put(reply, 24, 9, 4);
    CacheMap direct(controller, reply);
    EXPECT_FALSE(direct.IsIndirect());
    EXPECT_TRUE(direct.IsScalar());
    EXPECT_EQ(Bytes(direct), At(reply, 0, 4));
    EXPECT_EQ(direct.GetBitCount(), 32u);

    // Past 9: (count at 20 + 7) / 8 bytes where the field at 9 says.
    Put(reply, 24, 10, 4);
    Put(reply, 20, 40, 2);
    Put(reply, 9, 400, 2);
    CacheMap indirect(controller, reply);
    EXPECT_TRUE(indirect.IsIndirect());
    EXPECT_EQ(Bytes(indirect), At(reply, 400, 5));
    EXPECT_EQ(indirect.GetBitCount(), 40u);

    // A count that runs the map past the reply copies nothing.
    Put(reply, 20, 0xFFFF, 2);
    CacheMap hostile(controller, reply);
    EXPECT_EQ(hostile.GetSize(), 8192u);
    EXPECT_TRUE(AllZero(hostile));
}

// Per-drive arrays: the layout chosen, the bytes copied and the entry count.
TEST(DriveMap, ArrayLayoutsAndEntryCounts) {
    SurfaceReply reply = Patterned<SurfaceReply>(8192);
    Put(reply, 1426, 40, 2);         // logical drives in the surface status
    Put(reply, 1398, 5000, 4);       // dword array offset
    Put(reply, 1394, 6000, 4);       // word array offset
    Put(reply, 1442, 7000, 4);       // byte array offset
    Put(reply, 264, 3000, 2);        // per-physical-drive bytes
    Put(reply, 1012, 4000, 2);       // per-physical-drive words
    Put(reply, 4, 2000, 4);          // erase-state word array
    Put(reply, 10, 12, 2);           // logical drives erasing
    Put(reply, 8, 20, 2);            // physical drives erasing

    Limits small(32, 128);
    Limits large(64, 300);
    auto check = [&](const char* name, const DriveMap& map, size_t at, size_t size, size_t entries) {
        EXPECT_EQ(map.GetSize(), size) << name;
        EXPECT_EQ(map.GetBitCount(), entries) << name;
        if (size != 0) {
            EXPECT_EQ(Bytes(map), At(reply, at, size)) << name;
        }
    };

    Put(reply, 1430, 1394, 4);
    check("byte-word empty", DriveMaps::SurfaceStatusBytesOrWords1230(small, reply), 0, 0, 0);
    Put(reply, 1430, 1398, 4);
    check("dword direct", DriveMaps::SurfaceStatusDWords270(small, reply), 270, 128, 32);
    Put(reply, 1430, 1399, 4);
    check("dword indirect", DriveMaps::SurfaceStatusDWords270(small, reply), 5000, 160, 40);
    check("byte-word indirect", DriveMaps::SurfaceStatusBytesOrWords1230(small, reply), 6000, 80, 40);
    check("logical bytes", DriveMaps::SurfaceStatusBytes1442(large, reply), 7000, 64, 64);

    check("physical bytes 1, small", PhysicalDriveByteArrayTemplate1<SurfaceReply, 264, 2>(small, reply), 0, 0, 0);
    check("physical bytes 1, large", PhysicalDriveByteArrayTemplate1<SurfaceReply, 264, 2>(large, reply), 3000, 300, 300);
    const auto maintenance = As<DriveMaps::MaintenanceReply>(reply);
    check("physical bytes 2, small", DriveMaps::MaintenanceBytes8(small, maintenance), 8, 128, 128);
    check("physical bytes 2, large", DriveMaps::MaintenanceBytes8(large, maintenance), 3000, 300, 300);
    const auto status = As<DriveMaps::LogicalDriveStatusReply>(reply);
    check("byte-byte-word, small", DriveMaps::LogicalDriveStatusBytesOrWords499(small, status), 843, 128, 128);
    check("byte-byte-word, large", DriveMaps::LogicalDriveStatusBytesOrWords499(large, status), 4000, 600, 300);

    Put(reply, 16, 4, 4);
    using Erase = DriveMaps::EraseStateReply;
    check("logical words, length 4", DriveMaps::EraseStateLogicalDriveWords4(small, As<Erase>(reply)), 0, 0, 0);
    Put(reply, 16, 5, 4);
    check("logical words", DriveMaps::EraseStateLogicalDriveWords4(small, As<Erase>(reply)), 2000, 24, 12);
    Put(reply, 16, 0, 4);
    check("physical words, length 0", DriveMaps::EraseStatePhysicalDriveWords0(small, As<Erase>(reply)), 0, 0, 0);
    Put(reply, 16, 1, 4);
    Put(reply, 0, 2000, 4);
    check("physical words", DriveMaps::EraseStatePhysicalDriveWords0(small, As<Erase>(reply)), 2000, 40, 20);

    // A 32-bit offset far past the reply copies nothing.
    Put(reply, 1442, 0xFFFFFFF0u, 4);
    DriveMaps::SurfaceStatusBytes1442 hostile(large, reply);
    EXPECT_EQ(hostile.GetSize(), 64u);
    EXPECT_TRUE(AllZero(hostile));
}

// Before a modified reply goes back to the controller, the fields of the
// layout not in use are zeroed; the offset fields themselves stay.
TEST(DriveMap, ClearInReplyZeroesTheOtherLayout) {
    ConfigReply reply = Patterned<ConfigReply>(1024);
    Put(reply, 250, 600, 2);
    const ConfigReply original = reply;

    auto changed = [&](const ConfigReply& now) {
        std::vector<size_t> positions;
        for (size_t i = 0; i < 1024; ++i) {
            if (now.bytes()[i] != original.bytes()[i]) positions.push_back(i);
        }
        return positions;
    };
    auto range = [](std::vector<size_t> positions, size_t from, size_t count) {
        for (size_t i = from; i < from + count; ++i) positions.push_back(i);
        return positions;
    };

    Limits small(32, 128);
    Limits large(32, 512);
    {
        // Direct: the legacy 4 bytes and the 16 bytes where the offset field points.
        ConfigReply copy = original;
        DataDrives(small, copy).ClearInReply(copy.bytes(), copy.byte_size());
        EXPECT_EQ(changed(copy), range(range({}, 46, 4), 600, 16));
        for (size_t i : changed(copy)) EXPECT_EQ(copy.bytes()[i], 0);
    }
    {
        // Indirect: the legacy 4 bytes and the direct 16 bytes.
        ConfigReply copy = original;
        DataDrives(large, copy).ClearInReply(copy.bytes(), copy.byte_size());
        EXPECT_EQ(changed(copy), range(range({}, 46, 4), 98, 16));
    }
    {
        // Direct with an offset field of 0 or past the reply: the legacy bytes only.
        for (uint16_t field : {uint16_t{0}, uint16_t{1020}, uint16_t{0xFFFF}}) {
            ConfigReply copy = original;
            Put(copy, 250, field, 2);
            DataDrives map(small, copy);
            ConfigReply before = copy;
            map.ClearInReply(copy.bytes(), copy.byte_size());
            std::vector<size_t> positions;
            for (size_t i = 0; i < 1024; ++i) {
                if (copy.bytes()[i] != before.bytes()[i]) positions.push_back(i);
            }
            EXPECT_EQ(positions, range({}, 46, 4)) << field;
        }
    }
    {
        using Maintenance = PhysicalDriveByteArrayTemplate2<ConfigReply, 8, 256, 250, 2>;
        ConfigReply copy = original;
        Maintenance(small, copy).ClearInReply(copy.bytes(), copy.byte_size());
        EXPECT_EQ(changed(copy), range({}, 600, 128));
        copy = original;
        Maintenance(large, copy).ClearInReply(copy.bytes(), copy.byte_size());
        EXPECT_EQ(changed(copy), range({}, 8, 256));
    }
    {
        using PerDrive = PhysicalDriveByteByteWordArrayTemplate3<ConfigReply, 499, 32, 843, 128, 250, 2>;
        ConfigReply copy = original;
        PerDrive(small, copy).ClearInReply(copy.bytes(), copy.byte_size());
        EXPECT_EQ(changed(copy), range({}, 499, 32));
        copy = original;
        PerDrive(large, copy).ClearInReply(copy.bytes(), copy.byte_size());
        EXPECT_EQ(changed(copy), range(range({}, 499, 32), 843, 128));
    }
    {
        // A reply too short for the fields is left alone.
        ConfigReply shortened = ConfigReply::FromBytes(original.bytes(), 40);
        DataDrives(small, shortened).ClearInReply(shortened.bytes(), shortened.byte_size());
        EXPECT_EQ(At(shortened, 0, 40), At(original, 0, 40));
    }
}

}  // namespace

// The command blocks the transports build from request blocks, and the
// reading of an ATA status from sense data.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "velk/system/ATATransport.h"
#include "velk/system/SCSITransport.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Interface::SysMod::Command::ATARequest;
using Interface::SysMod::Command::BMICRequest;

// Fills the ten bytes with 0xEE before building, so a byte the builder leaves unwritten shows up
// as 0xEE in the comparison instead of passing as a zero.
Bytes bmicCdb(const BMICRequest& request) {
    Bytes cdb(10, 0xEE);
    Core::SysMod::BuildBMICCdb(request, cdb.data());
    return cdb;
}

TEST(BMICCommandBlock, CarriesOpcodeUnitSelectorLengthAndIndex) {
    BMICRequest read{};
    read.u32Direction = 0;
    read.bOpcode = 0x11;
    read.bUnit = 0x05;
    read.u32Selector = 0x01020304;
    read.u32DataLength = 0x12345;
    read.bIndexHigh = 0x01;
    // The expected block traces each field: direction 0 gives 0x26 in byte 0, the unit goes to
    // byte 1, the selector 0x01020304 goes high byte first into bytes 2 to 5, the opcode into byte
    // 6, the low 16 bits of the length 0x12345 into bytes 7 and 8 as 0x23 0x45 (the 0x1 above them
    // is dropped), and the index high byte into byte 9.
    EXPECT_EQ(bmicCdb(read), (Bytes{0x26, 0x05, 0x01, 0x02, 0x03, 0x04, 0x11, 0x23, 0x45, 0x01}));

    // Each direction other than 0 in this list gives 0x27 in byte 0; only that byte is checked
    // here.
    for (uint32_t direction : {2u, 4u, 5u, 1u}) {
        BMICRequest write = read;
        write.u32Direction = direction;
        EXPECT_EQ(bmicCdb(write)[0], 0x27) << direction;
    }
}

TEST(BMICCommandBlock, ALengthOverrideReplacesTheAnnouncedLength) {
    BMICRequest request{};
    request.u32Direction = 0;
    request.u32DataLength = 1024;
    request.u32LengthOverride = 2;
    const Bytes cdb = bmicCdb(request);
    // The override 2 fills bytes 7 and 8 in place of 1024, which would be 0x04 0x00, and the
    // request still holds 1024 afterwards, so the builder only reads the request.
    EXPECT_EQ(cdb[7], 0x00);
    EXPECT_EQ(cdb[8], 0x02);
    EXPECT_EQ(request.u32DataLength, 1024u);
}

// One row of the logical table: the protocol number and address given to the builder, the
// transfer, and the sixteen bytes it must produce.
struct LogicalCase {
    const char* name;
    uint16_t protocol;
    std::string protocolAddress;
    bool write;
    uint64_t firstBlock;
    uint32_t dataLength;
    Bytes cdb;
};

TEST(LogicalIOCommandBlock, FollowsTheProtocol) {
    // Protocols 0 and 8 give sixteen-byte READ(16) or WRITE(16) blocks with the first block in
    // bytes 2 to 9 and the count of 512-byte blocks in bytes 10 to 13: 4096 bytes give 8 in byte
    // 13, and 512 * 0x7F0304 gives 0x7F 0x03 0x04 in bytes 11 to 13.
    const std::vector<LogicalCase> cases = {
        {"READ(16) on the controller pass-through", 0, "CISS:0000004000000000", false, 1ull << 32, 4096,
         {0x88, 0, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0x08, 0, 0}},
        {"WRITE(16) on another platform's driver", 8, "", true, 0x0102030405060708ull, 512u * 0x7F0304,
         {0x8A, 0, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0, 0x7F, 0x03, 0x04, 0, 0}},
        {"controller write to a BMIC logical drive", 4, "BMIC:3", true, 5, 512,
         {0x27, 0x03, 0, 0, 0, 0x05, 0x30, 0, 0x01, 0, 0, 0, 0, 0, 0, 0}},
        {"controller read of a CISS logical drive", 2, "CISS:0201004000000000", false, 0x0000000A00000001ull,
         512 * 0x030405,
         {0x26, 0x02, 0, 0, 0, 0x01, 0x20, 0x04, 0x05, 0x01, 0, 0, 0, 0x0A, 0, 0x03}},
        {"controller read of an address of no drive", 2, "SCSI:0:1:0", false, 0, 512,
         {0x26, 0, 0, 0, 0, 0, 0x20, 0, 0x01, 0, 0, 0, 0, 0, 0, 0}},
    };
    // Protocols 2 and 4 give the 0x26/0x27 controller block, with 0x20 (read) or 0x30 (write) in
    // byte 6: the unit byte comes from the address ("BMIC:3" gives 0x03), bytes 2 to 5 hold the
    // low 32 bits of the first block and byte 13 the bits above (0x0A for 0x0000000A00000001),
    // bytes 7 and 8 hold the low 16 bits of the block count and byte 15 its higher bits (0x03 for
    // 0x030405); "SCSI:0:1:0" leaves the unit and index bytes zero.
    for (const auto& c : cases) {
        // Prefilled with 0xEE so the comparison proves all sixteen bytes are written, the unused
        // tail included.
        Bytes cdb(16, 0xEE);
        ASSERT_TRUE(Core::SysMod::BuildLogicalIOCdb(c.protocol, c.protocolAddress, c.write, c.firstBlock,
                                                    c.dataLength, cdb.data()))
            << c.name;
        EXPECT_EQ(cdb, c.cdb) << c.name;
    }
    Bytes cdb(16);
    // Each protocol number in this list is refused with false, even with a well-formed CISS
    // address.
    for (uint16_t protocol : {1, 3, 5, 6, 9, 10}) {
        EXPECT_FALSE(Core::SysMod::BuildLogicalIOCdb(protocol, "CISS:0000000000000000", false, 0, 512, cdb.data()))
            << protocol;
    }
}

// Every register gets a distinct byte, 0x1n in the previous task file and 0x2n in the current one,
// so the expected block shows where each lands; only the current file's sixth register breaks the
// pattern with 0xE0.
ATARequest ataRequest(uint32_t direction, uint32_t dataLength) {
    ATARequest request{};
    request.u32Direction = direction;
    request.u32DataLength = dataLength;
    request.previousTaskFile = {0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18};
    request.currentTaskFile = {0x21, 0x22, 0x23, 0x24, 0x25, 0xE0, 0x25, 0x28};
    return request;
}

TEST(ATAPassThroughCommandBlock, PlacesTheRegistersByTheirOrderInTheBlock) {
    Bytes cdb(16, 0xEE);
    ASSERT_TRUE(Core::SysMod::BuildATAPassThroughCDB(ataRequest(0, 512), cdb.data(), 16));
    // Bytes 3 to 12 pair the previous and current values of the first five registers, byte 13
    // takes the current 0xE0, byte 14 the current seventh register 0x25, and byte 15 is zero;
    // 0x16, 0x17, 0x18 and 0x28 appear nowhere in the block.
    EXPECT_EQ(cdb, (Bytes{0x85, 0x09, 0x2E, 0x11, 0x21, 0x12, 0x22, 0x13, 0x23, 0x14, 0x24, 0x15, 0x25, 0xE0, 0x25,
                          0x00}));
}

TEST(ATAPassThroughCommandBlock, ProtocolAndFlagsFollowTheDirection) {
    struct Case {
        uint32_t direction;
        uint8_t byte1;
        uint8_t byte2;
    };
    // Directions 2 and 4 share 0x0B and 0x26, directions 5 and 1 share 0x07 and 0x26, and only
    // direction 0 sets byte 2 to 0x2E.
    for (const Case c : {Case{0, 0x09, 0x2E}, Case{2, 0x0B, 0x26}, Case{4, 0x0B, 0x26}, Case{5, 0x07, 0x26},
                         Case{1, 0x07, 0x26}}) {
        Bytes cdb(16);
        Core::SysMod::BuildATAPassThroughCDB(ataRequest(c.direction, 0), cdb.data(), 16);
        EXPECT_EQ(cdb[1], c.byte1) << c.direction;
        EXPECT_EQ(cdb[2], c.byte2) << c.direction;
    }
}

TEST(ATAPassThroughCommandBlock, AnEmptyCountTakesTheBlocksOfTheDataLength) {
    ATARequest request = ataRequest(0, 131072);
    request.previousTaskFile.bCount = 0;
    request.currentTaskFile.bCount = 0;
    Bytes cdb(16);
    Core::SysMod::BuildATAPassThroughCDB(request, cdb.data(), 16);
    // With both counts zero the count is the data length in 512-byte blocks: 131072 / 512 = 256 =
    // 0x0100, split into byte 5 (previous) 0x01 and byte 6 (current) 0x00; below, 3 * 512 gives
    // 0x00 and 0x03.
    EXPECT_EQ(cdb[5], 0x01);
    EXPECT_EQ(cdb[6], 0x00);
    request.u32DataLength = 3 * 512;
    Core::SysMod::BuildATAPassThroughCDB(request, cdb.data(), 16);
    EXPECT_EQ(cdb[5], 0x00);
    EXPECT_EQ(cdb[6], 0x03);
}

TEST(ATAPassThroughCommandBlock, OnlyASixteenByteBufferIsFilled) {
    Bytes cdb(17, 0xEE);
    // A larger buffer of 17 is refused as well as the smaller ones, and the check after the loop
    // shows nothing was written before refusing.
    for (uint32_t size : {0u, 12u, 17u}) {
        EXPECT_FALSE(Core::SysMod::BuildATAPassThroughCDB(ataRequest(0, 512), cdb.data(), size)) << size;
    }
    EXPECT_EQ(cdb, Bytes(17, 0xEE));
}

// Descriptor sense with an ATA status return descriptor ending in `status`.
Bytes descriptorSense(uint8_t status) {
    // Twenty-two bytes: an eight-byte header whose byte 7 announces 14 more, then one descriptor
    // whose byte 9 gives its own remaining length 12, ending at index 21 with the status.
    Bytes sense(22, 0);
    sense[0] = 0x72;
    sense[1] = 0x01;
    sense[2] = 0x00;
    sense[3] = 0x1D;
    sense[7] = 0x0E;
    sense[8] = 0x09;
    sense[9] = 0x0C;
    sense[21] = status;
    return sense;
}

TEST(ATAStatusInSense, ErrorBitDecides) {
    struct Case {
        const char* name;
        Bytes sense;
        uint32_t length;
        bool ok;
    };
    // The fixed format keeps the status in byte 4, where 0x50 passes and 0x51 fails; byte 7
    // announces 0x0A more bytes, but the cases pass only 14 or 13 of them.
    Bytes fixed = {0x70, 0, 0x01, 0x04, 0x50, 0xE0, 0x01, 0x0A, 0, 0, 0, 0, 0x00, 0x1D};
    Bytes fixedError = fixed;
    fixedError[4] = 0x51;
    // A refused command block: ILLEGAL REQUEST, INVALID FIELD IN CDB.
    Bytes fixedRefusal = {0x70, 0, 0x05, 0x00, 0x00, 0x00, 0x00, 0x0A, 0, 0, 0, 0, 0x24, 0x00};
    Bytes otherDescriptor = descriptorSense(0x51);
    otherDescriptor[8] = 0x00;
    Bytes noAdditional = descriptorSense(0x51);
    noAdditional[7] = 0;
    // Only the low bit of the status decides, 0x50 against 0x51, in either format and in the 0x73
    // form too; the refusal fails with a zero status byte; an all-zero buffer counts as success;
    // the lengths 0, 13 and 21 each fail, 21 stopping one byte short of the status at index 21.
    const std::vector<Case> cases = {
        {"descriptor, status 0x50", descriptorSense(0x50), 22, true},
        {"descriptor, status 0x51", descriptorSense(0x51), 22, false},
        {"deferred descriptor, status 0x51", [] { Bytes s = descriptorSense(0x51); s[0] = 0x73; return s; }(), 22,
         false},
        {"fixed, status 0x50", fixed, 14, true},
        {"fixed, status 0x51", fixedError, 14, false},
        {"fixed refusal of the command block", fixedRefusal, 14, false},
        {"fixed cut before its additional sense code", fixed, 13, false},
        {"descriptor without ATA status descriptor", otherDescriptor, 22, false},
        {"descriptor without additional bytes", noAdditional, 22, false},
        {"no sense data", Bytes(22, 0), 22, true},
        {"length 0", descriptorSense(0x50), 0, false},
        {"descriptor cut before the status", descriptorSense(0x50), 21, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Core::SysMod::IsATACommandSuccessful(c.sense.data(), c.length), c.ok) << c.name;
    }
}

} // namespace

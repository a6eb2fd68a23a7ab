// LOG SENSE reads of a simulated disk's supported pages, informational
// exceptions page and vendor wear page, and the fixed-size standard INQUIRY
// read beside them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "transport_fixture.h"
#include "velk/commands/ReadSupportedLogPages.h"
#include "velk/commands/ReadWLLPage.h"
#include "velk/commands/ReportStandardInquiry.h"
#include "velk/system/ConcreteSCSIDevice.h"

namespace {

using namespace systemtest;

// A solid-state disk at 0:1:0 that keeps the wear page, and a disk at 0:2:0
// that does not.
class LogPages : public ::testing::Test {
protected:
    void SetUp() override {
        plat::test::resetMachine();
        auto storage = sim::storage();
        auto adapter = storage->addAdapter("sas0", {0x1000, 0x0097, 0x1590, 0x00E4}, "plainsas");
        sim::ScsiDiskSettings ssd;
        ssd.identity = {"SIMVEND", "SIMSSD 800", "S100", "SSD0001", 0x5000C50011112222ull};
        ssd.logPages.exceptionAsc = 0x5D;
        ssd.logPages.exceptionAscq = 0x73;
        ssd.logPages.temperature = 41;
        ssd.logPages.powerCycles = 0x01020304;
        ssd.logPages.wear = sim::scsi::WearLog{12345, 0x0A0B, 4321, true, 0x1122334455667788ull, 0x0102030405060708ull};
        adapter->attach({0, 1, 0}, std::make_shared<sim::ScsiDisk>("ssd0", ssd));
        sim::ScsiDiskSettings hdd;
        hdd.identity = {"SIMVEND", "SIMHDD 1200", "H100", "HDD0001", 0x5000C50033334444ull};
        hdd.logPages.powerCycles = 77;
        adapter->attach({0, 2, 0}, std::make_shared<sim::ScsiDisk>("hdd0", hdd));
        storage->addObject("\\\\.\\Scsi0:", adapter);
        plat::test::requestLog().clear();
    }
    void TearDown() override { plat::test::resetMachine(); }

    ConcreteSCSIDevice ssd{plainDisk("SCSI:0:1:0")};
    ConcreteSCSIDevice hdd{plainDisk("SCSI:0:2:0")};
};

// Numbers the set bits least-significant first within each byte, so bit b of byte k is page 8*k+b;
// for example byte 5 = 0x80 gives 5*8+7 = 47 = 0x2F.
std::vector<int> setBits(const uint8_t* bitmap, size_t bytes) {
    std::vector<int> pages;
    for (size_t n = 0; n < 8 * bytes; ++n) {
        if ((bitmap[n / 8] >> (n % 8)) & 1) {
            pages.push_back(static_cast<int>(n));
        }
    }
    return pages;
}

// The SSD reports pages 0x00, 0x2F and 0x36. The HDD lacks the wear page 0x36, so its bitmap holds
// 0x00 and 0x2F plus the preset bit.
TEST_F(LogPages, TheSupportedPagesBecomeBitsOfTheBitmap) {
    uint8_t bitmap[32] = {};
    ReadSupportedLogPages read(bitmap);
    ASSERT_TRUE(read.Send(ssd));
    EXPECT_EQ(setBits(bitmap, sizeof bitmap), (std::vector<int>{0x00, 0x2F, 0x36}));
    EXPECT_EQ(bitmap[5], 0x80) << "page 0x2F is bit 7 of byte 5";

    uint8_t nvmeBitmap[32] = {};
    nvmeBitmap[31] = 0x80;  // bits are only set, never cleared
    ReadNVMESupportedLogPages readNvme(nvmeBitmap);
    ASSERT_TRUE(readNvme.Send(hdd));
    // 255 is the bit preset in byte 31 (31*8+7), which the read left in place.
    EXPECT_EQ(setBits(nvmeBitmap, sizeof nvmeBitmap), (std::vector<int>{0x00, 0x2F, 255}));

    // SetUp clears the request log, so only this test's two LOG SENSE requests appear.
    const auto log = requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].command, "LOG SENSE");
    // Byte 2 is page 0x00 with page control 00. Bytes 7-8 carry allocation length 0x0100 = 256,
    // while the recorded transfer is 260 bytes.
    EXPECT_EQ(log[0].cdb, (std::vector<uint8_t>{0x4D, 0, 0x00, 0, 0, 0, 0, 0x01, 0x00, 0}));
    EXPECT_EQ(log[0].transferLength, 260u);
    // 0x40 sets page control to 01 for page 0x00. Allocation length 0x0200 = 512 matches the
    // 512-byte transfer.
    EXPECT_EQ(log[1].cdb, (std::vector<uint8_t>{0x4D, 0, 0x40, 0, 0, 0, 0, 0x02, 0x00, 0}));
    EXPECT_EQ(log[1].transferLength, 512u);
}

// memcpy reads sizeof(T) bytes at any offset, even an unaligned one like 21, in host byte order
// without an aligned load.
template <typename T>
T hostField(const uint8_t* page, size_t at) {
    T value;
    std::memcpy(&value, page + at, sizeof value);
    return value;
}

TEST_F(LogPages, TheWearPageComesWithItsWideFieldsInHostOrder) {
    uint8_t page[260];
    // Filling with 0xEE makes any byte the reply leaves unwritten read as 0xEE rather than zero.
    std::memset(page, 0xEE, sizeof page);
    ReadWLLPage read(page);
    ASSERT_TRUE(read.Send(ssd));
    EXPECT_EQ(page[0], 0x36);
    // The narrow counters are big-endian: the high byte comes first, so page[18]<<8 | page[19]
    // rebuilds the value.
    EXPECT_EQ(page[18] << 8 | page[19], 12345) << "power-on hours, big-endian";
    EXPECT_EQ(page[26] << 8 | page[27], 4321) << "utilization";
    EXPECT_EQ(page[28] << 8 | page[29], 0xFFFF) << "log full";
    EXPECT_EQ(hostField<uint16_t>(page, 21), 0x0A0B);
    EXPECT_EQ(hostField<uint64_t>(page, 36), 0x1122334455667788ull);
    EXPECT_EQ(hostField<uint64_t>(page, 44), 0x0102030405060708ull);
    // Byte 2 is 0x40|0x36 = 0x76, page control 01 on the wear page, and bytes 7-8 ask 0x1000 =
    // 4096 bytes.
    EXPECT_EQ(requests().back().cdb, (std::vector<uint8_t>{0x4D, 0, 0x76, 0, 0, 0, 0, 0x10, 0x00, 0}));
}

// The HDD has no wear page. The read fails with sense key 5 (ILLEGAL REQUEST) and ASC 0x24
// (invalid field in CDB), and the zeroed buffer must stay all zero.
TEST_F(LogPages, ADiskWithoutTheWearPageRefusesItAndLeavesTheBuffer) {
    uint8_t page[260] = {};
    ReadWLLPage read(page);
    EXPECT_FALSE(read.Send(hdd));
    EXPECT_EQ(read.GetSenseKey(), 0x05);
    EXPECT_EQ(read.GetASC(), 0x24);
    EXPECT_EQ(std::vector<uint8_t>(page, page + 260), std::vector<uint8_t>(260, 0));
}

TEST_F(LogPages, TheInformationalExceptionsParametersCarryTheTripAndThePowerCycles) {
    uint8_t param0[16] = {};
    ReadWLLSmartPageParam0 read0(param0);
    ASSERT_TRUE(read0.Send(ssd));
    EXPECT_EQ(param0[0], 0x2F);
    EXPECT_EQ(param0[4] << 8 | param0[5], 0x0000) << "parameter code";
    EXPECT_EQ(param0[8], 0x5D);
    EXPECT_EQ(param0[9], 0x73);
    EXPECT_EQ(param0[10], 41) << "temperature";

    uint8_t param4[12] = {};
    ReadWLLSmartPageParam4 read4(param4);
    ASSERT_TRUE(read4.Send(ssd));
    EXPECT_EQ(param4[4] << 8 | param4[5], 0x0004) << "the first parameter is the pointer's";
    EXPECT_EQ(std::vector<uint8_t>(param4 + 8, param4 + 12), (std::vector<uint8_t>{1, 2, 3, 4}));

    const auto log = requests();
    ASSERT_EQ(log.size(), 2u);
    // 0x6F is 0x40|0x2F. An allocation length of 0x0010 = 16 matches the 16-byte buffer for
    // parameter 0.
    EXPECT_EQ(log[0].cdb, (std::vector<uint8_t>{0x4D, 0, 0x6F, 0, 0, 0, 0, 0x00, 0x10, 0}));
    EXPECT_EQ(log[0].transferLength, 16u);
    // Bytes 5-6 hold parameter pointer 0x0004, so the reply starts at parameter 4. The allocation
    // length is 0x0100 = 256, though only 12 bytes are transferred.
    EXPECT_EQ(log[1].cdb, (std::vector<uint8_t>{0x4D, 0, 0x6F, 0, 0, 0, 0x04, 0x01, 0x00, 0}));
    EXPECT_EQ(log[1].transferLength, 12u);
}

TEST_F(LogPages, TheStandardInquiryAsksFor95Bytes) {
    uint8_t reply[95] = {};
    ReportStandardInquiry inquiry(reply);
    ASSERT_TRUE(inquiry.Send(hdd));
    EXPECT_EQ(reply[2], 0x06) << "version";
    // Bytes 16 onward hold the product identification, and its first 11 bytes are compared.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(reply + 16), 11), "SIMHDD 1200");
    const auto log = requests();
    ASSERT_EQ(log.size(), 1u);
    // INQUIRY opcode 0x12 with EVPD clear and allocation length 0x5F = 95 in byte 4, matching the
    // buffer.
    EXPECT_EQ(log[0].cdb, (std::vector<uint8_t>{0x12, 0, 0, 0, 0x5F, 0}));
    EXPECT_EQ(log[0].transferLength, 95u);
}

} // namespace

// NVMe admin commands through the drive's miniport driver: the data comes
// back only when the driver and the drive both completed the command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/storage_miniport_buffer.h"
#include "support/small_machines.h"
#include "transport_fixture.h"
#include "velk/system/NVMETransport.h"

namespace {

using namespace systemtest;
using namespace Core::SysMod;
using Interface::SysMod::Command::NVMERequest;

const std::string kDrive = address({{FieldNodePath, "\\\\.\\Scsi3:"}});

// A read command into a buffer of `length` bytes filled with 0xAA.
struct Read {
    std::vector<uint8_t> data;
    NVMERequest request{};

    Read(uint8_t opcode, uint32_t length, std::vector<uint32_t> dwords10to11) : data(length, 0xAA) {
        request.u32Direction = 0;
        request.u32Command[0] = opcode | 0x0042u << 16;
        request.u32Command[1] = 0xFFFFFFFF;
        for (size_t i = 0; i < dwords10to11.size(); ++i) {
            request.u32Command[10 + i] = dwords10to11[i];
        }
        request.pData = data.data();
        request.u32DataLength = length;
    }
};

Read identifyController() { return Read(0x06, 4096, {1}); }
// The health log page (512 bytes), into a larger buffer.
Read healthLog(uint32_t length) { return Read(0x02, length, {0x02 | (128 - 1) << 16}); }

class NVMeDrive : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(machine.loaded()) << machine.error();
        plat::test::requestLog().clear();
    }
    storagetest::DescribedMachine machine{storagemachines::kNvmeDrive};
};

TEST_F(NVMeDrive, IdentifyControllerComesBackWithTheCommandAsSent) {
    Read identify = identifyController();
    ASSERT_TRUE(SendNVMERequest(kDrive, identify.request));
    EXPECT_EQ(std::string(identify.data.begin() + 4, identify.data.begin() + 18), "S4EWNX0N123456");
    const auto log = requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].transport, "NvmeMini");
    EXPECT_EQ(log[0].command, "NVME IDENTIFY");
    ASSERT_EQ(log[0].cdb.size(), 64u);
    EXPECT_EQ(log[0].cdb[0], 0x06);
    EXPECT_EQ(log[0].cdb[40], 0x01) << "dword 10";
    EXPECT_GE(log[0].transferLength, 4096u);
}

// Only the bytes the drive moved come back, and their count: the driver's
// return buffer length, less the data offset, at most the length asked.
TEST_F(NVMeDrive, OnlyTheBytesTheDriveMovedComeBack) {
    const struct {
        const char* what;
        uint32_t length;
        uint32_t cut;
        uint32_t moved;
    } cases[] = {
        {"a log page into a larger buffer", 4096, 0, 512},
        {"a log page one byte short", 512, 1, 511},
        {"a log page three bytes short", 512, 3, 509},
        {"a log page of which nothing moved", 512, 512, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        plat::test::faults().clear();
        plat::test::requestLog().clear();
        if (c.cut != 0) {
            sim::FaultAction cut;
            cut.kind = sim::FaultAction::Kind::ShortAnswer;
            cut.bytes = c.cut;
            inject(sim::FaultMatch{}, cut);
        }
        Read log = healthLog(c.length);
        uint32_t transferred = 12345;
        ASSERT_TRUE(SendNVMERequest(kDrive, log.request, &transferred));
        EXPECT_EQ(transferred, c.moved);
        ASSERT_EQ(requests().size(), 1u);
        EXPECT_EQ(requests()[0].dataIn.length, c.moved) << "the cut acted";
        if (c.moved > 3) {
            EXPECT_EQ(log.data[3], 98) << "available spare";
        }
        EXPECT_EQ(std::vector<uint8_t>(log.data.begin() + c.moved, log.data.end()),
                  std::vector<uint8_t>(c.length - c.moved, 0xAA))
            << "bytes the drive did not move stay as the caller left them";
        EXPECT_EQ(log.request.u32DataLength, c.length) << "the request keeps its length";
    }
}

// Any bit of the completion's 15-bit Status Field fails the command and
// leaves the caller's buffer as it was; the phase tag below it does not.
TEST_F(NVMeDrive, EveryBitOfTheStatusFieldFailsTheCommand) {
    for (unsigned bit = 0; bit < 15; ++bit) {
        SCOPED_TRACE(bit);
        plat::test::faults().clear();
        sim::FaultAction status;
        status.kind = sim::FaultAction::Kind::CommandStatus;
        status.error = 1u << bit;
        inject(sim::FaultMatch{}, status);
        Read identify = identifyController();
        EXPECT_FALSE(SendNVMERequest(kDrive, identify.request));
        EXPECT_EQ(identify.data, std::vector<uint8_t>(4096, 0xAA));
    }
    plat::test::faults().clear();
    Read identify = identifyController();
    EXPECT_TRUE(SendNVMERequest(kDrive, identify.request));
}

} // namespace

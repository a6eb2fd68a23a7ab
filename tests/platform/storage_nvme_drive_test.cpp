// An NVMe drive through its miniport driver's pass-through ("NvmeMini"):
// IDENTIFY controller and the SMART / health log page, the completion entry
// and the driver's return code, and the faults that set either.
#include <gtest/gtest.h>

#include "sim/faults.h"
#include "sim/request_log.h"
#include "storage_miniport_buffer.h"
#include "support/small_machines.h"

namespace {

using storagetest::MiniportRequest;
using Kind = sim::FaultAction::Kind;

constexpr size_t kData = 152;
constexpr uint32_t kPassThrough = 0xE0002000;

// A request as the caller lays it out: data area filled with 0x55, the
// return length the whole buffer.
MiniportRequest nvme(std::array<uint32_t, 16> command, uint32_t dataLength, uint32_t controlCode = kPassThrough) {
    MiniportRequest r("NvmeMini", controlCode, dataLength + 153, 1);
    for (size_t i = 0; i < 16; ++i) {
        r.put(52 + 4 * i, command[i], 4);
    }
    r.put(132, 2, 4);  // device to host
    r.put(148, r.bytes.size(), 4);
    std::fill(r.bytes.begin() + kData, r.bytes.end(), 0x55);
    return r;
}

std::array<uint32_t, 16> identifyController() { return {0x06 | 0x1234u << 16, 0, 0, 0, 0, 0, 0, 0, 0, 4096, 1}; }
std::array<uint32_t, 16> healthLog(uint32_t dwords) {
    return {0x02 | 0x0042u << 16, 0xFFFFFFFF, 0, 0, 0, 0, 0, 0, 0, dwords * 4, 0x02 | (dwords - 1) << 16};
}

// The Status Field of the completion entry: bits 17 to 31 of its fourth dword.
uint32_t statusField(const MiniportRequest& r) { return static_cast<uint32_t>(r.get(128, 4) >> 17); }

class NvmeDrive : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(machine.loaded()) << machine.error();
        node = storagetest::openDevice("\\\\?\\pci#ven_144d&dev_a808#4&2b3c4d5e&0&0020#{2accfe60-c130-11d2-b082-00a0c91efb8b}");
        ASSERT_NE(node, INVALID_HANDLE_VALUE);
        plat::test::requestLog().clear();
    }
    void TearDown() override { CloseHandle(node); }

    storagetest::DescribedMachine machine{storagemachines::kNvmeDrive};
    HANDLE node = INVALID_HANDLE_VALUE;
};

TEST_F(NvmeDrive, IdentifyControllerAnswersWithTheDrivesIdentityAndACompletionEntry) {
    auto r = nvme(identifyController(), 4096).send(node);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.returnCode(), 0u);
    EXPECT_EQ(r.get(kData + 0, 2), 0x144Du);
    EXPECT_EQ(std::string(r.bytes.begin() + kData + 4, r.bytes.begin() + kData + 24), "S4EWNX0N123456      ");
    EXPECT_EQ(std::string(r.bytes.begin() + kData + 24, r.bytes.begin() + kData + 35), "SIMNVME 960");
    EXPECT_EQ(std::string(r.bytes.begin() + kData + 64, r.bytes.begin() + kData + 72), "2B2QEXM7");
    EXPECT_EQ(r.get(kData + 73, 3), 0x002538u);
    EXPECT_EQ(r.get(kData + 516, 4), 1u);  // one namespace
    // The completion entry: the command identifier, the phase tag, status 0.
    EXPECT_EQ(r.get(128, 4) & 0xFFFF, 0x1234u);
    EXPECT_EQ(r.get(128, 4) >> 16 & 1, 1u);
    EXPECT_EQ(statusField(r), 0u);

    const auto log = plat::test::requestLog().entries();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].transport, "NvmeMini");
    EXPECT_EQ(log[0].target, "nvme0");
    EXPECT_EQ(log[0].command, "NVME IDENTIFY");
    EXPECT_EQ(log[0].dataIn.length, 4096u);
}

TEST_F(NvmeDrive, HealthLogPageCarriesTemperatureSpareWearAndHours) {
    auto r = nvme(healthLog(128), 512).send(node);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(statusField(r), 0u);
    EXPECT_EQ(r.get(kData + 1, 2), 318u);
    EXPECT_EQ(r.get(kData + 3, 1), 98u);
    EXPECT_EQ(r.get(kData + 5, 1), 3u);
    EXPECT_EQ(r.get(kData + 128, 8), 12345u);
    EXPECT_EQ(plat::test::requestLog().entries()[0].command, "NVME GET LOG PAGE");
}

TEST_F(NvmeDrive, ALongerReadGetsOnlyWhatThePageHolds) {
    auto r = nvme(healthLog(1024), 4096).send(node);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(statusField(r), 0u);
    EXPECT_EQ(r.get(kData + 1, 2), 318u);
    EXPECT_EQ(r.bytes[kData + 511], 0x00);
    EXPECT_TRUE(std::all_of(r.bytes.begin() + kData + 512, r.bytes.end(), [](uint8_t b) { return b == 0x55; }));
    const auto entry = plat::test::requestLog().entries()[0];
    EXPECT_EQ(entry.dataIn.length, 512u);
    EXPECT_EQ(entry.residual, entry.transferLength - 512u);
}

TEST_F(NvmeDrive, CommandsItLacksCompleteWithTheirStatus) {
    struct Case {
        const char* what;
        std::array<uint32_t, 16> command;
        uint32_t status;
    } cases[] = {
        {"format NVM", {0x80}, 0x001},                       // INVALID COMMAND OPCODE
        {"identify namespace", {0x06, 1, 0, 0, 0, 0, 0, 0, 0, 4096, 0}, 0x002},  // INVALID FIELD
        {"error log", {0x02, 0xFFFFFFFF, 0, 0, 0, 0, 0, 0, 0, 512, 0x01 | 127u << 16}, 0x109},  // INVALID LOG PAGE
        {"health log past its end", {0x02, 0xFFFFFFFF, 0, 0, 0, 0, 0, 0, 0, 512, 0x02 | 127u << 16, 0, 512}, 0x002},
    };
    for (const Case& c : cases) {
        auto r = nvme(c.command, 512).send(node);
        ASSERT_TRUE(r.ok) << c.what;
        EXPECT_EQ(r.returnCode(), 0u) << c.what;
        EXPECT_EQ(statusField(r), c.status) << c.what;
        EXPECT_EQ(r.bytes[kData], 0x55) << c.what;  // no data came back
    }
}

TEST_F(NvmeDrive, TheDriverRefusesAWrongCodeOrNoRoomForTheReply) {
    EXPECT_EQ(nvme(identifyController(), 4096, 0xE0002001).send(node).returnCode(), 2u);
    auto noRoom = nvme(identifyController(), 4096);
    noRoom.put(148, 100, 4);
    EXPECT_EQ(noRoom.send(node).returnCode(), 5u);
}

TEST_F(NvmeDrive, FaultsSetTheReturnCodeTheStatusOrFailTheCall) {
    struct Case {
        Kind kind;
        uint32_t value;
        uint32_t error, returnCode, status;
    } cases[] = {
        {Kind::ReturnCode, 1, 0, 1, 0},
        {Kind::CommandStatus, 0x4006, 0, 0, 0x4006},  // internal error, do not retry
        {Kind::SystemError, ERROR_IO_DEVICE, ERROR_IO_DEVICE, 0, 0},
    };
    for (const Case& c : cases) {
        sim::Fault f;
        f.match.command = "NVME IDENTIFY";
        f.action.kind = c.kind;
        f.action.error = c.value;
        plat::test::faults().add(f);
        auto r = nvme(identifyController(), 4096).send(node);
        EXPECT_EQ(r.error, c.error) << sim::describe(f.action);
        if (r.ok) {
            EXPECT_EQ(r.returnCode(), c.returnCode) << sim::describe(f.action);
            EXPECT_EQ(statusField(r), c.status) << sim::describe(f.action);
            EXPECT_EQ(r.bytes[kData], 0x55) << sim::describe(f.action);
        }
        EXPECT_EQ(plat::test::requestLog().entries().back().fault, sim::describe(f.action));
        plat::test::faults().clear();
        // The health log still answers: the fault matched IDENTIFY only.
        EXPECT_EQ(statusField(nvme(healthLog(128), 512).send(node)), 0u);
    }
}

} // namespace

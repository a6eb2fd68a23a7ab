// A controller run by a PQI driver, reached through CSMI: the "CSMIALL"
// probes of a RAID-class controller, SSP to its drives by the 8-byte device
// address they are known by, its boot-strap area, and its deferred-update
// scripts played at the machine's reboot.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "deferred_update_script.h"
#include "platform/testing.h"
#include "sim/faults.h"
#include "sim/request_log.h"
#include "storage_miniport_buffer.h"

namespace {

using storagetest::MiniportRequest;

const char* const kStorage = R"({
  "adapters": [
    {
      "name": "pqi0",
      "pci": {"vendor": "9005", "device": "028F", "subsystemVendor": "1590", "subsystem": "0294"},
      "service": "SMARTPQI",
      "objects": ["\\\\.\\Scsi5:", "\\\\?\\pci#ven_9005&dev_028f#4&5e6f7a8b&0&0040#{2accfe60-c130-11d2-b082-00a0c91efb8b}"],
      "csmi": {
        "driver": {"name": "simpqi", "description": "Simulated PQI controller driver", "revision": [1, 2, 3, 4]},
        "controller": {"serial": "0000000000", "bus": 5, "device": 2, "function": 1,
                       "firmware": [3, 21, 0, 0], "bios": [3, 20, 1, 0]},
        "management": {"firmware": "3.21"}
      },
      "devices": [
        {"name": "pqi0disk0", "address": "0000004000000001", "kind": "scsiDisk",
         "identity": {"vendor": "SIMVEND", "product": "SIMSAS 2400", "revision": "C300", "serial": "PQID0001"}}
      ]
    },
    {
      "name": "pqi1",
      "pci": {"vendor": "9005", "device": "028F"},
      "service": "SMARTPQI",
      "objects": ["\\\\.\\Scsi6:"],
      "csmi": {
        "driver": {"name": "simpqi", "description": "Simulated PQI controller driver", "revision": [1, 2, 3, 4]},
        "controller": {"serial": "PQI1", "status": 2, "failureCode": 419}
      }
    }
  ]
})";

constexpr uint64_t kDrive = 0x0000004000000001;

// SSP as the dispatcher sends it for a drive of such a controller: the
// device address as destination and as logical unit.
MiniportRequest ssp(uint64_t device, const std::vector<uint8_t>& cdb, uint32_t dataLength) {
    MiniportRequest r("CSMISAS", 24, 368 + dataLength);
    r.put(29, 0xFF, 1);
    r.putBig(32, device, 8);
    r.putBig(40, device, 8);
    r.put(48, cdb.size(), 1);
    r.putBytes(52, cdb);
    r.put(68, dataLength > 0 ? 1 : 4, 4);
    r.put(96, dataLength, 4);
    return r;
}

class PqiController : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(machine.loaded()) << machine.error();
        node = storagetest::openDevice("\\\\.\\Scsi5:");
        ASSERT_NE(node, INVALID_HANDLE_VALUE);
        plat::test::requestLog().clear();
    }
    void TearDown() override { CloseHandle(node); }

    storagetest::DescribedMachine machine{kStorage};
    HANDLE node = INVALID_HANDLE_VALUE;
};

TEST_F(PqiController, ProbesDescribeARaidControllerWithoutPhysOfItsOwn) {
    auto config = MiniportRequest("CSMIALL", 2, 208).send(node);
    ASSERT_EQ(config.returnCode(), 0u);
    EXPECT_EQ(config.text(28 + 52), "0000000000");  // kept as the controller reports it
    EXPECT_EQ(config.get(28 + 20, 1), 5u);
    EXPECT_EQ(config.get(28 + 21, 1), 2u);
    EXPECT_EQ(config.get(28 + 22, 1), 1u);
    EXPECT_EQ(config.get(28 + 12, 4), 0x02941590u);  // board id: subsystem, subsystem vendor
    EXPECT_EQ(config.get(28 + 140, 2), 0u);
    EXPECT_EQ(config.get(28 + 144, 2), 20u);
    EXPECT_EQ(config.get(28 + 150, 4), 0x02u);  // SAS RAID
    EXPECT_EQ(MiniportRequest("CSMIALL", 1, 204).send(node).text(28), "simpqi");
    EXPECT_EQ(MiniportRequest("CSMIALL", 3, 64).send(node).get(28, 4), 1u);
    EXPECT_EQ(MiniportRequest("CSMISAS", 20, 2080).send(node).get(28, 1), 0u);
}

TEST_F(PqiController, AFailedControllerReportsItsFailureCode) {
    HANDLE failed = storagetest::openDevice("\\\\.\\Scsi6:");
    auto status = MiniportRequest("CSMIALL", 3, 64).send(failed);
    ASSERT_EQ(status.returnCode(), 0u);
    EXPECT_EQ(status.get(28, 4), 2u);
    EXPECT_EQ(status.get(28 + 8, 2), 0x01A3u);
    CloseHandle(failed);
}

TEST_F(PqiController, SspReachesADriveByItsDeviceAddress) {
    auto r = ssp(kDrive, {0x12, 0, 0, 0, 36, 0}, 36).send(node);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.returnCode(), 0u);
    EXPECT_EQ(r.get(105, 1), 0u);
    EXPECT_EQ(r.get(364, 4), 36u);
    EXPECT_EQ(std::string(r.bytes.begin() + 368 + 16, r.bytes.begin() + 368 + 27), "SIMSAS 2400");
    const auto log = plat::test::requestLog().entries();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].target, "pqi0/0000004000000001");
    EXPECT_EQ(log[0].command, "INQUIRY");

    EXPECT_EQ(ssp(0x0000004000000002, {0x00, 0, 0, 0, 0, 0}, 0).send(node).returnCode(), 1u);
}

// The all-zero device address is the controller itself, which lists the
// drives it reaches in its physical report and has no logical drives.
TEST_F(PqiController, TheControllerReportsItsDrivesByDeviceAddress) {
    auto inquiry = ssp(0, {0x12, 0, 0, 0, 36, 0}, 36).send(node);
    ASSERT_EQ(inquiry.returnCode(), 0u);
    EXPECT_EQ(inquiry.get(368, 1), 0x0Cu);  // storage array controller

    auto physical = ssp(0, {0xC3, 0x02, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0, 0}, 256).send(node);
    ASSERT_EQ(physical.returnCode(), 0u);
    ASSERT_EQ(physical.get(105, 1), 0u);
    ASSERT_EQ(physical.get(364, 4), 8u + 24u);
    EXPECT_EQ(physical.getBig(368, 4), 24u);
    EXPECT_EQ(physical.getBig(368 + 8, 8), kDrive);
    EXPECT_EQ(physical.get(368 + 8 + 16, 1), 1u);  // a disk
    EXPECT_EQ(physical.get(368 + 8 + 17, 1), 0u);

    auto header = ssp(0, {0xC3, 0x02, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0}, 8).send(node);
    EXPECT_EQ(header.get(364, 4), 8u);
    EXPECT_EQ(header.getBig(368, 4), 24u);

    auto logical = ssp(0, {0xC2, 0x01, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0, 0}, 256).send(node);
    ASSERT_EQ(logical.returnCode(), 0u);
    EXPECT_EQ(logical.get(364, 4), 8u);
    EXPECT_EQ(logical.getBig(368, 4), 0u);
    EXPECT_EQ(plat::test::requestLog().entries().back().target, "pqi0/0000000000000000");
}

TEST_F(PqiController, ABusyDriveAnswersBusyThroughThePassThrough) {
    sim::Fault busy;
    busy.match.target = "pqi0/0000004000000001";
    busy.match.command = "TEST UNIT READY";
    busy.action.kind = sim::FaultAction::Kind::Busy;
    plat::test::faults().add(busy);
    auto r = ssp(kDrive, {0x00, 0, 0, 0, 0, 0}, 0).send(node);
    EXPECT_EQ(r.returnCode(), 0u);
    EXPECT_EQ(r.get(105, 1), 0x08u);
    EXPECT_EQ(plat::test::requestLog().entries().back().fault, "busy");
}

// The controller's management commands know the drives of its port by the
// device numbers their addresses carry: its identify data lists the disk,
// the disk's identify data and special inquiry answer for it, and a fault
// naming the disk picks its commands.
TEST_F(PqiController, ManagementCommandsKnowThePortsDrives) {
    const auto management = [&](uint8_t opcode, uint16_t length, uint8_t drive) {
        return ssp(0, {0x26, 0, drive, 0, 0, 0, opcode, static_cast<uint8_t>(length >> 8),
                       static_cast<uint8_t>(length), 0},
                   length)
            .send(node);
    };
    auto identify = management(0x11, 1024, 0);
    ASSERT_EQ(identify.returnCode(), 0u);
    // Identify map A, beyond 128 drives at the place the word at 162 gives: drive 0.
    EXPECT_EQ(identify.get(368 + identify.get(368 + 162, 2), 1), 0x01u);

    auto drive = management(0x15, 2560, 0);
    ASSERT_EQ(drive.returnCode(), 0u);
    EXPECT_EQ(std::string(drive.bytes.begin() + 368 + 20, drive.bytes.begin() + 368 + 31), "SIMSAS 2400");
    auto inquiry = management(0x92, 802, 0);
    EXPECT_EQ(std::string(inquiry.bytes.begin() + 368 + 284, inquiry.bytes.begin() + 368 + 292), "PQID0001");
    EXPECT_EQ(management(0x15, 2560, 1).get(105, 1), 2u);  // no drive 1: CHECK CONDITION

    sim::Fault fault;
    fault.match.target = "pqi0disk0";
    fault.match.command = "BMIC READ 0x15";
    fault.action.kind = sim::FaultAction::Kind::CheckCondition;
    fault.action.sense = {sim::scsi::kHardwareError, 0x44, 0x00, {}, {}, {}};
    plat::test::faults().add(fault);
    EXPECT_EQ(management(0x15, 2560, 0).get(105, 1), 2u);
    EXPECT_EQ(management(0x92, 802, 0).get(105, 1), 0u);
    const auto log = plat::test::requestLog().entries();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2].drive, std::optional<uint16_t>(0));
    EXPECT_EQ(log[log.size() - 2].fault, sim::describe(fault.action));
    EXPECT_EQ(log.back().fault, "");
}

TEST_F(PqiController, TheMachinesRebootPlaysTheScriptPendingForADrive) {
    plat::test::VirtualClockScope clock;
    std::vector<uint8_t> chunk = scripttest::Script{}.scsi(scripttest::kTestUnitReady).bytes();
    chunk.resize(32768, 0);
    const auto managementWrite = [&](std::vector<uint8_t> cdb, const std::vector<uint8_t>& data) {
        MiniportRequest r = ssp(0, cdb, static_cast<uint32_t>(data.size()));
        r.put(68, 2, 4);  // data out
        r.putBytes(368, data);
        return r.send(node).get(105, 1);
    };
    // Drive 0's one-chunk script, marked pending.
    ASSERT_EQ(managementWrite({0x27, 0, 0, 1, 1, 0, 0x36, 0x80, 0x00, 0}, chunk), 0u);
    ASSERT_EQ(managementWrite({0x27, 0, 0, 0, 0, 0, 0x37, 0x00, 0x04, 0}, {2, 0, 0, 0}), 0u);
    plat::test::requestLog().clear();

    plat::test::reboot();
    const auto log = plat::test::requestLog().entries();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].target, "pqi0disk0");
    EXPECT_EQ(log[0].command, "TEST UNIT READY");
    EXPECT_EQ(log[0].scsiStatus, 0);
}

// The boot-strap read carries no length in CDB bytes 7-8: it moves the SSP
// request's data length, the whole 2048-byte area here.
TEST_F(PqiController, TheBootStrapAreaKeepsWhatIsWrittenToIt) {
    MiniportRequest write = ssp(0, {0x27, 0, 0x00, 0x07, 0x02, 0, 0x42, 0, 0xD4, 0x01}, 2);
    write.put(68, 2, 4);  // data out
    write.putBytes(368, {0x5A, 0xA5});
    ASSERT_EQ(write.send(node).get(105, 1), 0u);
    MiniportRequest read = ssp(0, {0x26, 0, 0, 0, 0, 0, 0x42, 0, 0xD4, 0x01}, 2048).send(node);
    ASSERT_EQ(read.get(105, 1), 0u);
    std::vector<uint8_t> expected(2048, 0);
    expected[0x700] = 0x5A;
    expected[0x701] = 0xA5;
    EXPECT_EQ(read.slice(368, 2048), expected);
}

} // namespace

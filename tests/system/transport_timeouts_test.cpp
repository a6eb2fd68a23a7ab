// The time-out each path gives the driver: only the plain SCSI pass-through
// and the direct ATA and NVMe paths carry the caller's (1 second for 0); the
// controller, CSMI and AACAPI drivers get their own fixed ones, the
// controller 180 seconds in its header and its request whatever the caller
// gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "example_machine.h"
#include "sim/topology.h"
#include "platform/thread.h"
#include "velk/system/ATATransport.h"
#include "velk/system/NVMETransport.h"
#include "velk/system/SCSITransport.h"
#include "velk/system/SISRouting.h"

namespace {

using namespace systemtest;
using namespace Core::SysMod;
using namespace Interface::SysMod::Command;

void scsi(const std::string& address, uint32_t timeout) {
    Inquiry inquiry;
    inquiry.request.u32Timeout = timeout;
    SendSCSIRequest(address, inquiry.request);
}

void bmic(const std::string& address, uint32_t timeout) {
    uint8_t data[64] = {};
    BMICRequest request{};
    request.bOpcode = 0x11;
    request.pData = data;
    request.u32DataLength = sizeof data;
    request.u32Timeout = timeout;
    SendBMICRequest(address, request);
}

// The controller driver's own rescan, which it carries out without a device.
void rescan(uint32_t timeout) {
    const uint8_t cdb[16] = {0x02};
    SCSIRequest request{};
    request.u32Direction = 3;
    request.pCdb = cdb;
    request.u8CdbLength = sizeof cdb;
    request.u32Timeout = timeout;
    SendSCSIRequest(example::raidController(), request);
}

void ata(uint32_t timeout) {
    uint8_t data[512] = {};
    ATARequest request{};
    request.currentTaskFile.bCount = 1;
    request.currentTaskFile.bDevice = 0xA0;
    request.currentTaskFile.bCommand = 0xEC;
    request.pData = data;
    request.u32DataLength = sizeof data;
    request.u32Timeout = timeout;
    SendATARequest(example::ataDisk(), request);
}

void nvme(uint32_t timeout) {
    std::vector<uint8_t> data(4096);
    NVMERequest request{};
    request.u32Command[0] = 0x06;  // Identify, controller structure
    request.u32Command[10] = 1;
    request.pData = data.data();
    request.u32DataLength = static_cast<uint32_t>(data.size());
    request.u32Timeout = timeout;
    SendNVMERequest(example::nvmeDrive(), request);
}

void logicalRead() {
    std::vector<uint8_t> data(512);
    LogicalIORequest request{};
    request.pData = data.data();
    request.u32DataLength = static_cast<uint32_t>(data.size());
    SendLogicalIORequest(example::raidVolume(), request);
}

// REPORT GENERAL to the SIS controller's expander.
void smp() {
    std::vector<uint8_t> response(64);
    SMPRequest request{};
    request.bFrameType = 0x40;
    const uint8_t expander[8] = {0x50, 0x06, 0x05, 0xB0, 0x00, 0x00, 0x01, 0xFF};
    std::copy(expander, expander + 8, request.destinationSasAddress);
    request.pResponseData = response.data();
    request.u32ResponseDataSize = static_cast<uint32_t>(response.size());
    SendSMPRequest(example::sisExpander(), request);
}

struct TimeoutCase {
    const char* name;
    const char* target;  // the device the request reaches
    std::function<void()> send;
    std::optional<uint32_t> envelope;  // the driver's envelope
    std::optional<uint32_t> request;   // the driver's own request to the device
};

using TransportTimeouts = ExampleMachine;

TEST_F(TransportTimeouts, EachPathSendsItsTimeout) {
    const std::vector<TimeoutCase> cases = {
        {"SCSI pass-through, caller's", "sas0/0:1:0", [] { scsi(example::sasDisk(), 25); }, 25, std::nullopt},
        {"SCSI pass-through, none given", "sas0/0:1:0", [] { scsi(example::sasDisk(), 0); }, 1, std::nullopt},
        {"controller pass-through", "ctrl0/CISS:0000000000000001", [] { scsi(example::raidDrive(), 25); }, 180, 180},
        {"controller pass-through, none given", "ctrl0/CISS:0000000000000001", [] { scsi(example::raidDrive(), 0); }, 180, 180},
        {"controller pass-through, longer than 180", "ctrl0/CISS:0000000000000001",
         [] { scsi(example::raidDrive(), 600); }, 180, 180},
        {"controller command", "ctrl0/CISS:0000000000000000", [] { bmic(example::raidController(), 25); }, 180, 180},
        {"controller command, none given", "ctrl0/CISS:0000000000000000", [] { bmic(example::raidController(), 0); }, 180, 180},
        {"controller rescan", "ctrl0", [] { rescan(25); }, 180, 180},
        {"CSMI SSP", "hba0/5000C500000000A1", [] { scsi(example::hbaDisk(), 25); }, 60, std::nullopt},
        {"CSMI SSP on a PQI controller", "pqi0/0000004000000001", [] { scsi(example::pqiDrive(), 0); }, 60, std::nullopt},
        {"AACAPI pass-through", "sis0/3:0:0", [] { scsi(example::sisNode(), 25); }, 180, 60},
        {"logical read on the controller", "ctrl0/CISS:0000004000000000", [] { logicalRead(); }, 180, 180},
        {"SMP over AACAPI", "sis0/500605B0000001FF", [] { smp(); }, 180, 60},
        {"AACAPI tunnel", "sis0/0000000000000501", [] { scsi(example::sisDrive(), 25); }, 180, 60},
        {"ATA pass-through, caller's", "ahci0/0:0:0", [] { ata(25); }, 25, std::nullopt},
        {"ATA pass-through, none given", "ahci0/0:0:0", [] { ata(0); }, 1, std::nullopt},
        {"NVMe, caller's", "nvme0", [] { nvme(25); }, 25, std::nullopt},
        {"NVMe, none given", "nvme0", [] { nvme(0); }, 1, std::nullopt},
    };
    for (const auto& c : cases) {
        plat::test::requestLog().clear();
        c.send();
        const auto log = requests();
        ASSERT_EQ(log.size(), 1u) << c.name;
        EXPECT_EQ(log[0].target, c.target) << c.name;
        EXPECT_EQ(log[0].systemError, 0u) << c.name;
        EXPECT_EQ(log[0].timeoutSeconds, c.envelope) << c.name;
        EXPECT_EQ(log[0].requestTimeoutSeconds, c.request) << c.name;
    }
}

// The log file writes each time-out a request carries, and leaves out the
// one it does not.
TEST_F(TransportTimeouts, TheLogFileCarriesThem) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("ostrel-timeouts-" + std::to_string(GetCurrentProcessId()) + ".jsonl"))
                                 .string();
    // The machine's storage is made on first use and then opens the log file
    // its description names (none here): make it before naming ours.
    sim::storage();
    ASSERT_TRUE(plat::test::requestLog().writeTo(path));
    scsi(example::raidDrive(), 0);
    nvme(0);
    ASSERT_TRUE(plat::test::requestLog().writeTo(""));
    std::ifstream in(path);
    std::vector<nlohmann::json> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(nlohmann::json::parse(line));
    }
    std::filesystem::remove(path);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["timeoutSeconds"], 180);
    EXPECT_EQ(lines[0]["requestTimeoutSeconds"], 180);
    EXPECT_EQ(lines[1]["timeoutSeconds"], 1);
    EXPECT_FALSE(lines[1].contains("requestTimeoutSeconds"));
}

} // namespace

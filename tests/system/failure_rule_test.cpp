// Every failure leaves a trace the command layer can read: a request that
// fails with every status 0 would pass for a success. A refusal by the driver
// leaves its return code as the low-level status, a pass-through that never
// completed 1117, a request the library refuses before sending 87, an
// operating-system error itself; the NVMe path, whose block has no low-level
// status, fails outright. No refused or failed call hands the caller data,
// and no length a device gives reaches past the caller's buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "example_machine.h"
#include "velk/system/ATATransport.h"
#include "velk/system/NVMETransport.h"
#include "velk/system/SCSITransport.h"
#include "velk/system/SISRouting.h"

namespace {

using namespace systemtest;
using namespace systemtest::example;
using namespace Core::SysMod;
using namespace Interface::SysMod::Command;
using Kind = sim::FaultAction::Kind;

constexpr uint8_t kFill = 0xEE;
constexpr uint8_t kNoStatus = 0x77;  // the SCSI status before the call

// What a request left behind.
struct Outcome {
    bool ok = false;
    std::optional<int32_t> lowLevelStatus;  // none on the NVMe path
    std::optional<uint8_t> scsiStatus;      // none where the block has no SCSI status
    uint32_t dataLength = 0;                // as the call left it; a SCSI request's bytes moved
    bool dataKept = false;                  // the caller's buffer keeps its fill
};

bool kept(const uint8_t* data, size_t length) {
    return std::all_of(data, data + length, [](uint8_t b) { return b == kFill; });
}

// An INQUIRY into 512 bytes.
Outcome scsi(const std::string& address, uint32_t direction = 0, uint8_t cdbLength = 6) {
    uint8_t data[512];
    std::fill(std::begin(data), std::end(data), kFill);
    uint8_t cdb[17] = {0x12, 0, 0, 0, 36, 0};
    SCSIRequest request{};
    request.u32Direction = direction;
    request.pCdb = cdb;
    request.u8CdbLength = cdbLength;
    request.pData = direction == 0 ? data : nullptr;
    request.u32DataLength = direction == 0 ? sizeof data : 0;
    request.bScsiStatus = kNoStatus;
    uint32_t moved = 0;
    const bool ok = SendSCSIRequest(address, request, &moved);
    return {ok, request.i32LowLevelStatus, request.bScsiStatus, moved, kept(data, sizeof data)};
}

Outcome bmic(const std::string& address) {
    uint8_t data[64];
    std::fill(std::begin(data), std::end(data), kFill);
    BMICRequest request{};
    request.bOpcode = 0x11;
    request.pData = data;
    request.u32DataLength = sizeof data;
    request.bScsiStatus = kNoStatus;
    const bool ok = SendBMICRequest(address, request);
    return {ok, request.i32LowLevelStatus, request.bScsiStatus, request.u32DataLength, kept(data, sizeof data)};
}

// IDENTIFY DEVICE, or a command the drive aborts.
Outcome ata(const std::string& address, uint8_t command = 0xEC) {
    uint8_t data[512];
    std::fill(std::begin(data), std::end(data), kFill);
    ATARequest request{};
    request.u32Direction = 0;
    request.currentTaskFile.bCount = 1;
    request.currentTaskFile.bDevice = 0xA0;
    request.currentTaskFile.bCommand = command;
    request.pData = data;
    request.u32DataLength = sizeof data;
    request.bScsiStatus = kNoStatus;
    const bool ok = SendATARequest(address, request);
    return {ok, request.i32LowLevelStatus, request.bScsiStatus, request.u32DataLength, kept(data, sizeof data)};
}

Outcome logical(const std::string& address) {
    uint8_t data[512];
    std::fill(std::begin(data), std::end(data), kFill);
    LogicalIORequest request{};
    request.pData = data;
    request.u32DataLength = sizeof data;
    const bool ok = SendLogicalIORequest(address, request);
    return {ok, request.i32LowLevelStatus, std::nullopt, request.u32DataLength, kept(data, sizeof data)};
}

Outcome smp(const std::string& address) {
    uint8_t response[64];
    std::fill(std::begin(response), std::end(response), kFill);
    SMPRequest request{};
    request.bFrameType = 0x40;
    request.pResponseData = response;
    request.u32ResponseDataSize = sizeof response;
    const bool ok = SendSMPRequest(address, request);
    return {ok, request.i32LowLevelStatus, std::nullopt, request.u32ResponseDataSize, kept(response, sizeof response)};
}

// Identify Controller into 4096 bytes.
Outcome nvme(const std::string& address) {
    std::vector<uint8_t> data(4096, kFill);
    NVMERequest request{};
    request.u32Command[0] = 0x06;
    request.u32Command[10] = 1;
    request.pData = data.data();
    request.u32DataLength = static_cast<uint32_t>(data.size());
    const bool ok = SendNVMERequest(address, request);
    return {ok, std::nullopt, std::nullopt, request.u32DataLength, kept(data.data(), data.size())};
}

std::optional<sim::Fault> fault(const char* command, Kind kind, uint32_t error, uint32_t bytes = 0) {
    sim::FaultMatch match;
    match.command = command;
    sim::FaultAction action;
    action.kind = kind;
    action.error = error;
    action.bytes = bytes;
    return sim::Fault{match, action};
}

const std::string kScsi0 = "\\\\.\\Scsi0:";
const std::string kScsi9 = "\\\\.\\Scsi9:";  // no such node

struct FailureCase {
    const char* name;
    std::optional<sim::Fault> fault;
    std::function<Outcome()> send;
    bool ok;
    std::optional<int32_t> lowLevelStatus;
    size_t requests;                     // 0: refused before any driver call
    std::optional<uint8_t> scsiStatus = std::nullopt;   // checked when given
    std::optional<uint32_t> dataLength = std::nullopt;  // checked when given
    // A failure leaves the caller's buffer as it was, but for the statuses a
    // completed pass-through carries: its data area comes back with them.
    bool keepsData = true;
};

using FailureRule = ExampleMachine;

TEST_F(FailureRule, EachFailureLeavesItsLowLevelStatus) {
    constexpr int32_t kInvalid = ERROR_INVALID_PARAMETER;
    constexpr int32_t kNoNode = ERROR_FILE_NOT_FOUND;
    constexpr int32_t kDeviceError = ERROR_IO_DEVICE;
    constexpr int32_t kGeneralFailure = ERROR_GEN_FAILURE;
    const std::vector<FailureCase> cases = {
        // The driver refused the request: its return code.
        {"controller pass-through refused", fault("INQUIRY", Kind::ReturnCode, 5), [] { return scsi(raidDrive()); },
         false, 5, 1, kNoStatus},
        {"controller command refused", fault("BMIC READ 0x11", Kind::ReturnCode, 5),
         [] { return bmic(raidController()); }, false, 5, 1},
        {"CSMI SSP refused", fault("INQUIRY", Kind::ReturnCode, 3), [] { return scsi(hbaDisk()); }, false, 3, 1},
        {"CSMI refused inside the SIS tunnel", fault("INQUIRY", Kind::ReturnCode, 3),
         [] { return scsi(sisDrive()); }, false, 3, 1},
        // A pass-through the SIS driver never completed.
        {"AACAPI request status 0", fault("INQUIRY", Kind::CommandStatus, 0), [] { return scsi(sisNode()); }, false,
         kDeviceError, 1, std::nullopt, std::nullopt, false},
        // An operating-system error is the low-level status itself.
        {"SCSI pass-through system error", fault("INQUIRY", Kind::SystemError, ERROR_GEN_FAILURE),
         [] { return scsi(sasDisk()); }, false, kGeneralFailure, 1},
        {"ATA pass-through system error", fault("IDENTIFY DEVICE", Kind::SystemError, ERROR_IO_DEVICE),
         [] { return ata(ataDisk()); }, false, kDeviceError, 1},
        // The drive's ERR bit fails a direct ATA command; the registers say why.
        {"ATA pass-through aborted by the drive", std::nullopt, [] { return ata(ataDisk(), 0xFF); }, false, 0, 1},
        // The controller's command status fails a logical read beyond 0, 2 and 3.
        {"logical read the controller failed", fault("READ(16)", Kind::CommandStatus, 4),
         [] { return logical(raidVolume()); }, false, 0, 1, std::nullopt, std::nullopt, false},
        // NVMe: the driver's return code, the completion's status, the system.
        {"NVMe refused by the driver", fault("NVME IDENTIFY", Kind::ReturnCode, 1), [] { return nvme(nvmeDrive()); },
         false, std::nullopt, 1},
        {"NVMe completion status", fault("NVME IDENTIFY", Kind::CommandStatus, 0x002),
         [] { return nvme(nvmeDrive()); }, false, std::nullopt, 1},
        {"NVMe system error", fault("NVME IDENTIFY", Kind::SystemError, ERROR_IO_DEVICE),
         [] { return nvme(nvmeDrive()); }, false, std::nullopt, 1},
        {"NVMe node that does not open", std::nullopt,
         [] { return nvme(address({{FieldNodePath, "\\\\.\\Scsi9:"}})); }, false, std::nullopt, 0},
        // A driver claiming more than the buffer gives no more than the buffer.
        {"CSMI SSP answer longer than the buffer", fault("INQUIRY", Kind::LongAnswer, 0, 4096),
         [] { return scsi(hbaDisk()); }, true, 0, 1, 0, 512},
        // Refused before sending: no path carries the request.
        {"controller pass-through without a CISS address", std::nullopt,
         [] { return scsi(on(kScsi0, "0", "SCSI:0:1:0")); }, false, kInvalid, 0, kNoStatus},
        {"PQI controller pass-through without an address", std::nullopt, [] { return scsi(on(kScsi0, "1", "")); },
         false, kInvalid, 0, kNoStatus},
        {"controller command without a CISS or BMIC address", std::nullopt,
         [] { return bmic(on(kScsi0, "0", "CSMI:1:5000C50012345678")); }, false, kInvalid, 0},
        {"CSMI without a phy", std::nullopt, [] { return scsi(on(kScsi0, "3", "CSMI::5000C50012345678")); }, false,
         kInvalid, 0, kNoStatus},
        {"CSMI with another address form", std::nullopt,
         [] { return scsi(on(kScsi0, "3", "CISS:0000000000000000")); }, false, kInvalid, 0, kNoStatus},
        {"no path to the device", std::nullopt, [] { return scsi(on(kScsi0, "9", "CISS:0000000000000000")); }, false,
         kInvalid, 0, kNoStatus},
        {"protocol without a transport", std::nullopt, [] { return scsi(on(kScsi0, "6", "SCSI:0:1:0")); }, false,
         kInvalid, 0, kNoStatus},
        {"unknown protocol number", std::nullopt, [] { return scsi(on(kScsi0, "10", "SCSI:0:1:0")); }, false,
         kInvalid, 0, kNoStatus},
        {"ATA on a SCSI protocol address", std::nullopt, [] { return ata(on(kScsi0, "5", "SCSI:0:1:0")); }, false,
         kInvalid, 0},
        {"logical I/O over CSMI", std::nullopt, [] { return logical(on(kScsi0, "3", "CSMI:1:5000C50012345678")); },
         false, kInvalid, 0},
        {"logical I/O on a disk node", std::nullopt, [] { return logical(on(kScsi0, "5", "SCSI:0:1:0")); }, false,
         kInvalid, 0},
        {"AACAPI transfer without a buffer", std::nullopt, [] { return scsi(on(kScsi0, "2", "SCSI:0:1:0"), 2); },
         false, kInvalid, 0, kNoStatus},
        {"AACAPI command block over 16 bytes", std::nullopt,
         [] { return scsi(on(kScsi0, "2", "SCSI:0:1:0"), 5, 17); }, false, kInvalid, 0, kNoStatus},
        {"SMP on the controller pass-through", std::nullopt,
         [] { return smp(on(kScsi0, "0", "CISS:0000000000000000", "", "EXPANDER")); }, false, kInvalid, 0},
        // A node that does not open: the open's error.
        {"SCSI request to a node that does not open", std::nullopt, [] { return scsi(on(kScsi9, "5", "SCSI:0:1:0")); },
         false, kNoNode, 0, kNoStatus},
        {"controller command to a node that does not open", std::nullopt,
         [] { return bmic(on(kScsi9, "0", kRaidController)); }, false, kNoNode, 0},
        {"ATA request to a node that does not open", std::nullopt,
         [] { return ata(address({{FieldNodePath, "\\\\.\\PhysicalDrive9"}})); }, false, kNoNode, 0},
        {"logical I/O to a node that does not open", std::nullopt,
         [] { return logical(on(kScsi9, "0", "CISS:0000004000000000")); }, false, kNoNode, 0},
        {"SMP to a node that does not open", std::nullopt,
         [] { return smp(on(kScsi9, "2", "SCSI:0:1:0", "", "EXPANDER")); }, false, kNoNode, 0},
    };
    for (const auto& c : cases) {
        plat::test::faults().clear();
        plat::test::requestLog().clear();
        if (c.fault) {
            plat::test::faults().add(*c.fault);
        }
        const Outcome outcome = c.send();
        EXPECT_EQ(outcome.ok, c.ok) << c.name;
        EXPECT_EQ(outcome.lowLevelStatus, c.lowLevelStatus) << c.name;
        EXPECT_EQ(requests().size(), c.requests) << c.name;
        if (c.scsiStatus) {
            EXPECT_EQ(outcome.scsiStatus, c.scsiStatus) << c.name;
        }
        if (c.dataLength) {
            EXPECT_EQ(outcome.dataLength, *c.dataLength) << c.name;
        }
        if (!c.ok && c.keepsData) {
            EXPECT_TRUE(outcome.dataKept) << c.name << ": a failed request handed back data";
        }
    }
}

} // namespace

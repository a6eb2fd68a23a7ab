// Requests that no path can carry fail before any driver call, with a
// low-level status that says so: the command layer must never read them as
// a success with every status 0.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "transport_fixture.h"
#include "velk/system/ATATransport.h"
#include "velk/system/SCSITransport.h"
#include "velk/system/SISRouting.h"

namespace {

using namespace systemtest;
using namespace Core::SysMod;
using namespace Interface::SysMod::Command;

// A six-byte INQUIRY command block that asks for the 36 bytes of standard data.
const uint8_t kInquiry[6] = {0x12, 0, 0, 0, 36, 0};

// An address on the machine's adapter node with the given protocol fields.
std::string on(const std::string& protocol, const std::string& protocolAddress, const std::string& kind = "",
               const std::string& node = "\\\\.\\Scsi0:") {
    // All four fields are passed, empty ones included, so each case below varies only the protocol
    // number, the protocol address, the kind or the node.
    return address({{FieldNodePath, node},
                    {FieldProtocol, protocol},
                    {FieldProtocolAddress, protocolAddress},
                    {FieldKind, kind}});
}

// Sends an INQUIRY that must be refused and returns its low-level status. With direction 0 it
// reads into a 36-byte buffer; any other direction sends no buffer and a length of 0, which the
// AACAPI cases use with direction 2 and with direction 5 plus a 17-byte block.
int32_t scsi(const std::string& address, uint32_t direction = 0, uint8_t cdbLength = 6) {
    uint8_t data[36] = {};
    // Seventeen bytes, so a cdbLength of 17 still points inside the array; only the first six
    // bytes form the INQUIRY.
    uint8_t cdb[17] = {0x12, 0, 0, 0, 36, 0};
    SCSIRequest request{};
    request.u32Direction = direction;
    request.pCdb = cdb;
    request.u8CdbLength = cdbLength;
    request.pData = direction == 0 ? data : nullptr;
    request.u32DataLength = direction == 0 ? sizeof data : 0;
    // A sentinel no device would leave: if it is still 0x77 after the send, no SCSI status was
    // written back.
    request.bScsiStatus = 0x77;
    EXPECT_FALSE(SendSCSIRequest(address, request)) << address;
    EXPECT_EQ(request.bScsiStatus, 0x77) << "no device answered";
    return request.i32LowLevelStatus;
}

// Sends controller command 0x11 with a 64-byte buffer, expects it to be refused and returns its
// low-level status.
int32_t bmic(const std::string& address) {
    uint8_t data[64] = {};
    BMICRequest request{};
    request.bOpcode = 0x11;
    request.pData = data;
    request.u32DataLength = sizeof data;
    request.wCommandStatus = 0x55;
    EXPECT_FALSE(SendBMICRequest(address, request)) << address;
    return request.i32LowLevelStatus;
}

// An ATA request with direction 5, command 0xE5 and no data buffer; only the refusal and its
// low-level status are examined.
int32_t ata(const std::string& address) {
    ATARequest request{};
    request.u32Direction = 5;
    request.currentTaskFile.bCommand = 0xE5;
    EXPECT_FALSE(SendATARequest(address, request)) << address;
    return request.i32LowLevelStatus;
}

// A 512-byte logical I/O read that must be refused; returns its low-level status.
int32_t logical(const std::string& address) {
    uint8_t data[512] = {};
    LogicalIORequest request{};
    request.pData = data;
    request.u32DataLength = sizeof data;
    EXPECT_FALSE(SendLogicalIORequest(address, request)) << address;
    return request.i32LowLevelStatus;
}

// An SMP request of frame type 0x40 with a 64-byte response buffer; it must be refused.
int32_t smp(const std::string& address) {
    uint8_t response[64] = {};
    SMPRequest request{};
    request.bFrameType = 0x40;
    request.pResponseData = response;
    request.u32ResponseDataSize = sizeof response;
    EXPECT_FALSE(SendSMPRequest(address, request)) << address;
    return request.i32LowLevelStatus;
}

// One refusal: the name tags failure messages, send builds and sends the request and returns its
// low-level status, and lowLevelStatus is the status expected.
struct RefusedCase {
    const char* name;
    std::function<int32_t()> send;
    uint32_t lowLevelStatus;
};

using RefusedRequests = OneDiskMachine;

// Address forms no path can carry must end in ERROR_INVALID_PARAMETER, and nodes that do not open
// (Scsi9, PhysicalDrive9) in ERROR_FILE_NOT_FOUND. In both cases the request log must stay empty.
TEST_F(RefusedRequests, FailWithoutADriverCallAndANonZeroLowLevelStatus) {
    const std::vector<RefusedCase> cases = {
        {"controller pass-through without a CISS address", [] { return scsi(on("0", "SCSI:0:1:0")); },
         ERROR_INVALID_PARAMETER},
        {"PQI controller pass-through without an address", [] { return scsi(on("1", "")); }, ERROR_INVALID_PARAMETER},
        {"controller command without a CISS or BMIC address", [] { return bmic(on("0", "CSMI:1:5000C50012345678")); },
         ERROR_INVALID_PARAMETER},
        {"CSMI without a phy", [] { return scsi(on("3", "CSMI::5000C50012345678")); }, ERROR_INVALID_PARAMETER},
        {"CSMI with another address form", [] { return scsi(on("3", "CISS:0000000000000000")); },
         ERROR_INVALID_PARAMETER},
        {"no path to the device", [] { return scsi(on("9", "CISS:0000000000000000")); }, ERROR_INVALID_PARAMETER},
        {"protocol without a transport", [] { return scsi(on("6", "SCSI:0:1:0")); }, ERROR_INVALID_PARAMETER},
        {"unknown protocol number", [] { return scsi(on("10", "SCSI:0:1:0")); }, ERROR_INVALID_PARAMETER},
        {"ATA on a SCSI protocol address", [] { return ata(on("5", "SCSI:0:1:0")); }, ERROR_INVALID_PARAMETER},
        {"logical I/O over CSMI", [] { return logical(on("3", "CSMI:1:5000C50012345678")); },
         ERROR_INVALID_PARAMETER},
        {"logical I/O on a disk node", [] { return logical(on("5", "SCSI:0:1:0")); }, ERROR_INVALID_PARAMETER},
        {"AACAPI transfer without a buffer", [] { return scsi(on("2", "SCSI:0:1:0"), 2); }, ERROR_INVALID_PARAMETER},
        {"AACAPI command block over 16 bytes", [] { return scsi(on("2", "SCSI:0:1:0"), 5, 17); },
         ERROR_INVALID_PARAMETER},
        {"SMP on the controller pass-through", [] { return smp(on("0", "CISS:0000000000000000", "EXPANDER")); },
         ERROR_INVALID_PARAMETER},
        {"SCSI request to a node that does not open", [] { return scsi(on("5", "SCSI:0:1:0", "", "\\\\.\\Scsi9:")); },
         ERROR_FILE_NOT_FOUND},
        {"controller command to a node that does not open",
         [] { return bmic(on("0", "CISS:0000000000000000", "", "\\\\.\\Scsi9:")); }, ERROR_FILE_NOT_FOUND},
        {"ATA request to a node that does not open", [] { return ata(on("", "", "", "\\\\.\\PhysicalDrive9")); },
         ERROR_FILE_NOT_FOUND},
        {"logical I/O to a node that does not open",
         [] { return logical(on("0", "CISS:0000004000000000", "", "\\\\.\\Scsi9:")); }, ERROR_FILE_NOT_FOUND},
        {"SMP to a node that does not open", [] { return smp(on("2", "SCSI:0:1:0", "EXPANDER", "\\\\.\\Scsi9:")); },
         ERROR_FILE_NOT_FOUND},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so the emptiness check below covers that case alone.
        plat::test::requestLog().clear();
        // The signed low-level status is cast to compare it with the unsigned error code;
        // ERROR_INVALID_PARAMETER must come back as 87, not 0.
        EXPECT_EQ(static_cast<uint32_t>(c.send()), c.lowLevelStatus) << c.name;
        // An empty log shows the refusal came before any driver call.
        EXPECT_TRUE(requests().empty()) << c.name;
    }
}

} // namespace

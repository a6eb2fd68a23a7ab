// The lines the transports write to the library's debug log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debug_messages.h"
#include "transport_fixture.h"
#include "velk/core/DebugLog.h"
#include "velk/system/SCSITransport.h"

namespace {

using namespace systemtest;
using namespace Core::SysMod;
using Interface::SysMod::Command::BMICRequest;
using Interface::SysMod::Command::SCSIRequest;

// The messages written since the last call, without their time stamps.
std::vector<std::string> newMessages() { return debugMessages(0xFFFF); }

using TransportTrace = OneDiskMachine;

// A TEST UNIT READY over protocol 5 writes four lines: the CDB in hex (six zero bytes give
// 000000000000), the protocol name with its address, the parent address, and the outcome with SCSI
// status and low-level code.
TEST_F(TransportTrace, ASCSIRequestNamesItsProtocolAndOutcome) {
    // Drains earlier messages so the comparison sees only this request's lines.
    newMessages();
    const uint8_t cdb[6] = {0x00, 0, 0, 0, 0, 0};
    SCSIRequest request{};
    request.u32Direction = 5;
    request.pCdb = cdb;
    request.u8CdbLength = sizeof cdb;
    const std::string disk = address({{FieldNodePath, "\\\\.\\Scsi0:"},
                                      {FieldProtocol, "5"},
                                      {FieldProtocolAddress, "SCSI:0:1:0"},
                                      {FieldParentProtocolAddress, "SCSI:0:0:0"}});
    ASSERT_TRUE(SendSCSIRequest(disk, request));
    EXPECT_EQ(newMessages(), (std::vector<std::string>{
                                 "SCSI(000000000000)",
                                 "Protocol (SCSI) Address: SCSI:0:1:0",
                                 "Parent Protocol Address: SCSI:0:0:0",
                                 "SCSI(000000000000) Status:OK,bStatus:0,LLCode:0x00000000",
                             }));
}

// Two refused requests: protocol 3 with an empty CSMI address, then protocol 9 with no address.
// CDB 12 00 00 00 24 00 prints as 120000002400, with the length 36 as 0x24. The first and last of
// the nine lines are not checked.
TEST_F(TransportTrace, RefusedRequestsSayWhy) {
    newMessages();
    const uint8_t cdb[6] = {0x12, 0, 0, 0, 36, 0};
    SCSIRequest request{};
    request.u32Direction = 5;
    request.pCdb = cdb;
    request.u8CdbLength = sizeof cdb;
    SendSCSIRequest(address({{FieldNodePath, "\\\\.\\Scsi0:"}, {FieldProtocol, "3"}, {FieldProtocolAddress, "CSMI:"}}),
                    request);
    SendSCSIRequest(address({{FieldNodePath, "\\\\.\\Scsi0:"}, {FieldProtocol, "9"}}), request);
    const auto lines = newMessages();
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[1], "Protocol (CSMI) Address: CSMI:");
    EXPECT_EQ(lines[2], "Parent Protocol Address: ");
    EXPECT_EQ(lines[3], "Invalid or empty CSMI address.");
    EXPECT_EQ(lines[4], "SCSI(120000002400) Status:Failed,bStatus:0,LLCode:0x00000057");
    EXPECT_EQ(lines[5], "SCSI(120000002400)");
    EXPECT_EQ(lines[6], "Protocol (Unknown) Address: ");
    EXPECT_EQ(lines[7], "Invalid device protocol (SPT_NONE) found. Possibly a failed drive.");
}

// The first request has a length override of 2 and logs DBS:(Blocks)2; the second has none and
// logs the data length, 1024. Direction 0 logs as In and 4 as InOut, and protocol 0 on this
// machine fails, as the outcome line shows.
TEST_F(TransportTrace, AControllerCommandNamesOpcodeSelectorDirectionAndLength) {
    newMessages();
    uint8_t data[1024] = {};
    BMICRequest request{};
    request.u32Direction = 0;
    request.bOpcode = 0x11;
    request.u32Selector = 0x00ABCDEF;
    request.pData = data;
    request.u32DataLength = sizeof data;
    request.u32LengthOverride = 2;
    SendBMICRequest(address({{FieldNodePath, "\\\\.\\Scsi0:"}, {FieldProtocol, "0"}}), request);
    request.u32Direction = 4;
    request.u32LengthOverride = 0;
    SendBMICRequest(address({{FieldNodePath, "\\\\.\\Scsi0:"}, {FieldProtocol, "0"}}), request);
    const auto lines = newMessages();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "BMIC(11,00ABCDEF) Dir:In,DBS:(Blocks)2");
    EXPECT_EQ(lines[1], "BMIC(11) Status:Failed");
    EXPECT_EQ(lines[2], "BMIC(11,00ABCDEF) Dir:InOut,DBS:1024");
}

} // namespace

// A SIS controller through its AACAPI driver: the probe that finds its
// virtual node, SCSI commands to that node, commands to its drives
// tunnelled in controller command 0x68, and SMP to its expanders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/storage_miniport_buffer.h"
#include "support/small_machines.h"
#include "transport_fixture.h"
#include "velk/system/AACAPITransport.h"
#include "velk/system/SCSITransport.h"
#include "velk/system/SISRouting.h"

namespace {

using namespace systemtest;
using namespace Core::SysMod;
using Interface::SysMod::Command::SMPRequest;
using Kind = sim::FaultAction::Kind;

// The virtual node's protocol address; a successful probe writes it into both the protocol address
// and the parent protocol address, and every address that device() builds names it as the parent.
const std::string kNode = "SCSI:3:0:0";

// Builds an address on the SIS adapter's node path with protocol "2" and the given protocol
// address, under kNode as the parent; `kind` stays empty except for SMP, which passes "EXPANDER".
std::string device(const std::string& protocolAddress, const std::string& kind = "") {
    return address({{FieldNodePath, "\\\\.\\Scsi4:"},
                    {FieldProtocol, "2"},
                    {FieldProtocolAddress, protocolAddress},
                    {FieldParentProtocolAddress, kNode},
                    {FieldKind, kind}});
}

// Runs each test against the machine that has the virtual node; the machine without a node gets
// its own test below.
class SISController : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(machine.loaded()) << machine.error();
        // Each test then reads from requests() only the driver calls it made itself.
        plat::test::requestLog().clear();
    }
    // The sense is always set to a hardware error with ASC 0x11, whatever the kind; `error`
    // defaults to 0.
    static void fault(const char* command, Kind kind, uint32_t error = 0) {
        sim::FaultAction action;
        action.kind = kind;
        action.error = error;
        action.sense = hardwareError(0x11);
        sim::FaultMatch match;
        match.command = command;
        inject(match, action);
    }
    // Built when the fixture is constructed, before SetUp checks that it loaded.
    storagetest::DescribedMachine machine{storagemachines::sisController(true)};
};

// The probe starts from an address that holds only the node path and fills in the node it finds.
TEST_F(SISController, TheProbeFindsTheVirtualNode) {
    DeviceAddress fields;
    ParseDeviceAddress(address({{FieldNodePath, "\\\\.\\Scsi4:"}}), fields);
    ASSERT_TRUE(ProbeSISAdapter(fields));
    EXPECT_EQ(fields[FieldProtocolAddress], kNode);
    EXPECT_EQ(fields[FieldParentProtocolAddress], kNode);
    std::vector<std::string> commands;
    for (const auto& r : requests()) {
        commands.push_back(r.command);
    }
    // Both the order and the count of driver calls are checked, so any extra, missing or reordered
    // call in the probe fails this test.
    EXPECT_EQ(commands, (std::vector<std::string>{"AACAPI PREPARE", "AACAPI ADAPTER INFO", "AACAPI ADAPTER INFO",
                                                  "AACAPI FIRMWARE COMMAND", "AACAPI FIRMWARE COMMAND"}));
}

// With no virtual node the probe returns false and leaves both fields empty, not filled with a
// partial guess.
TEST(SISControllerWithoutNode, TheProbeLeavesTheAddressAlone) {
    storagetest::DescribedMachine machine{storagemachines::sisController(false)};
    ASSERT_TRUE(machine.loaded()) << machine.error();
    DeviceAddress fields;
    ParseDeviceAddress(address({{FieldNodePath, "\\\\.\\Scsi4:"}}), fields);
    EXPECT_FALSE(ProbeSISAdapter(fields));
    EXPECT_EQ(fields[FieldProtocolAddress], "");
    EXPECT_EQ(fields[FieldParentProtocolAddress], "");
}

// Each case sends one INQUIRY and checks which target the driver saw: kNode and CISS path 3 both
// reach the node itself, while CISS 501 reaches the drive behind it.
TEST_F(SISController, CommandsReachTheNodeOrTheDriveBehindIt) {
    struct Case {
        std::string protocolAddress;
        const char* target;
        const char* product;
    };
    for (const Case& c : {Case{kNode, "sis0/3:0:0", "SIMSIS VNODE    "},
                          Case{"CISS:0000000000000003", "sis0/3:0:0", "SIMSIS VNODE    "},
                          Case{"CISS:0000000000000501", "sis0/0000000000000501", "SIMSIS DISK     "},
                          // The node's path in byte 7, but another target in byte 6 or a bus in byte 3.
                          Case{"CISS:0000000000000503", "sis0/0000000000000503", ""},
                          Case{"CISS:0000000100000003", "sis0/0000000100000003", ""},
                          Case{"BMIC:1281", "sis0/0105004000000000", ""}}) {
        // Cleared for each case, so the log holds exactly one request per case.
        plat::test::requestLog().clear();
        Inquiry inquiry;
        const bool ok = SendSCSIRequest(device(c.protocolAddress), inquiry.request);
        const auto log = requests();
        ASSERT_EQ(log.size(), 1u) << c.protocolAddress;
        EXPECT_EQ(log[0].target, c.target) << c.protocolAddress;
        // An empty product marks a routing-only case; whether that request succeeds is not
        // checked.
        if (*c.product != '\0') {
            EXPECT_TRUE(ok) << c.protocolAddress;
            EXPECT_EQ(inquiry.product(), c.product) << c.protocolAddress;
            EXPECT_EQ(log[0].command, "INQUIRY");
            // The transfer length matches the allocation length of 36 in Inquiry's CDB.
            EXPECT_EQ(log[0].transferLength, 36u);
        }
    }
}

// The data follows the sense area, 8-aligned: (sense size + 123) rounded down.
TEST_F(SISController, ThePassThroughBufferGrowsWithTheSenseArea) {
    struct Case {
        uint32_t senseSize;
        uint32_t bufferSize;
    };
    // For a sense size of 32, 32 + 123 = 155 is rounded down to 152, and the 36 data bytes make
    // 188.
    for (const Case c : {Case{0, 120 + 36}, Case{32, 152 + 36}, Case{64, 184 + 36}}) {
        plat::test::requestLog().clear();
        // A sense size of 0 gives Inquiry a null sense pointer, and the buffer is still 120 + 36.
        Inquiry inquiry(36, c.senseSize);
        ASSERT_TRUE(SendSCSIRequest(device(kNode), inquiry.request)) << c.senseSize;
        EXPECT_EQ(inquiry.product(), "SIMSIS VNODE    ") << c.senseSize;
        ASSERT_EQ(requests().size(), 1u);
        EXPECT_EQ(requests()[0].inputLength, c.bufferSize) << c.senseSize;
    }
}

// The carried buffer is the data length + 372 bytes, behind a 32-byte sense area.
TEST_F(SISController, ATunnelCarriesTheDataLengthAnd372Bytes) {
    Inquiry inquiry;
    ASSERT_TRUE(SendSCSIRequest(device("CISS:0000000000000501"), inquiry.request));
    ASSERT_EQ(requests().size(), 1u);
    // 408 is the 36 data bytes plus 372, and 152 is the 32-byte sense area plus 123, rounded down
    // to a multiple of 8 (155 to 152).
    EXPECT_EQ(requests()[0].inputLength, 152u + 408u);
}

// Both routes say how much of the reply moved, and move no more.
TEST_F(SISController, AReplyCutShortMovesOnlyItsBytes) {
    // The same cut is checked both sent straight to the node and tunnelled to the drive.
    for (const char* protocolAddress : {kNode.c_str(), "CISS:0000000000000501"}) {
        SCOPED_TRACE(protocolAddress);
        // Clears the previous iteration's fault, so only one fault is active.
        plat::test::faults().clear();
        sim::FaultAction cut;
        cut.kind = Kind::ShortAnswer;
        // Three bytes short of 36 leaves 33 moved; the last three bytes must keep the 0xEE fill.
        cut.bytes = 3;
        sim::FaultMatch match;
        match.command = "INQUIRY";
        inject(match, cut);
        Inquiry inquiry;
        uint32_t moved = 0;
        ASSERT_TRUE(SendSCSIRequest(device(protocolAddress), inquiry.request, &moved));
        EXPECT_EQ(moved, 33u);
        EXPECT_EQ(std::vector<uint8_t>(inquiry.data.begin() + 33, inquiry.data.end()), std::vector<uint8_t>(3, 0xEE));
    }
}

// A CHECK CONDITION from a tunnelled drive still returns true with low-level status 0; status 0x02
// and the sense key and ASC come from the fault.
TEST_F(SISController, ATunnelledCheckConditionIsTheDrives) {
    fault("INQUIRY", Kind::CheckCondition);
    Inquiry inquiry;
    EXPECT_TRUE(SendSCSIRequest(device("CISS:0000000000000501"), inquiry.request));
    EXPECT_EQ(inquiry.request.bScsiStatus, 0x02);
    EXPECT_EQ(inquiry.request.i32LowLevelStatus, 0);
    EXPECT_EQ(inquiry.sense[2] & 0x0F, sim::scsi::kHardwareError);
    EXPECT_EQ(inquiry.sense[12], 0x11);
}

TEST_F(SISController, AOneByteRequestReachesTheDriver) {
    EXPECT_TRUE(SendAACAPIRequest(device(kNode), 0x2A));
    const auto log = requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].command, "AACAPI CONTROLLER REQUEST");
    EXPECT_EQ(log[0].cdb, std::vector<uint8_t>{0x2A});
    // The driver sees 118 bytes of input for this one-byte request.
    EXPECT_EQ(log[0].inputLength, 118u);
}

// The expander's SAS address goes in the request itself; the device address repeats it in hex as
// the protocol address.
TEST_F(SISController, SMPReachesTheExpanderBySASAddress) {
    std::vector<uint8_t> response(64, 0xEE);
    SMPRequest request{};
    request.bFrameType = 0x40;
    request.bFunction = 0x00;  // REPORT GENERAL
    const uint8_t expander[8] = {0x50, 0x06, 0x05, 0xB0, 0x00, 0x00, 0x01, 0xFF};
    std::copy(expander, expander + 8, request.destinationSasAddress);
    request.pResponseData = response.data();
    request.u32ResponseDataSize = static_cast<uint32_t>(response.size());
    // The response is prefilled with 0xEE and the status with -1, so the checks below prove the
    // call overwrote both.
    request.i32LowLevelStatus = -1;
    ASSERT_TRUE(SendSMPRequest(device("CISS:500605B0000001FF", "EXPANDER"), request));
    // The request frame type 0x40 comes back as the response type 0x41.
    EXPECT_EQ(request.bFrameType, 0x41);
    EXPECT_EQ(request.bFunction, 0x00);
    EXPECT_EQ(request.bFunctionResult, 0x00);
    EXPECT_EQ(request.i32LowLevelStatus, 0);
    EXPECT_EQ(response[5], 3) << "number of phys";
    const auto log = requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].command, "SMP REPORT GENERAL");
    EXPECT_EQ(log[0].target, "sis0/500605B0000001FF");
    EXPECT_EQ(log[0].cdb, (std::vector<uint8_t>{0x40, 0x00, 0x00, 0x00}));
}

} // namespace

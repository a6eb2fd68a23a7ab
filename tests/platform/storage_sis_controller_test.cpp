// A SIS controller through its AACAPI driver: the probe sequence that finds
// the virtual node, SCSI pass-through to that node (decoded by sg3_utils),
// the CSMI tunnel of controller command 0x68 to a drive behind the
// controller, SMP over SIS, the request statuses and faults, and a managed
// controller's boot-strap area and deferred-update scripts played at the
// machine's reboot.
#include <gtest/gtest.h>

#include "deferred_update_script.h"
#include "platform/testing.h"
#include "sim/faults.h"
#include "sim/request_log.h"
#include "storage_miniport_buffer.h"
#include "support/reply_decoder.h"
#include "support/small_machines.h"

namespace {

using storagetest::MiniportRequest;
using Kind = sim::FaultAction::Kind;

constexpr uint64_t kDrive = 0x0000000000000501;
constexpr uint64_t kExpander = 0x500605B0000001FF;

// An AACAPI SCSI pass-through; the data follows the sense area, 8-aligned.
struct PassThrough {
    MiniportRequest request;
    size_t dataOffset;
};

// Builds an unsent pass-through whose single buffer serves both directions. The sense area starts
// at byte 116, as the tests read sense from 116, and the data area is 116 plus senseSize rounded
// up to a multiple of 8. For example, 32 gives (32+123)/8*8 = 152 and 0 gives 120.
PassThrough aacapi(uint8_t target, const std::vector<uint8_t>& cdb, const std::vector<uint8_t>& dataOut,
                   uint32_t dataIn, uint8_t senseSize = 32, uint8_t path = 3) {
    const size_t dataOffset = (size_t{senseSize} + 123) / 8 * 8;
    // One length covers both directions, so a tunnel that sends 408 bytes and expects 408 back
    // declares 408, not 816.
    const uint32_t dataLength = static_cast<uint32_t>(std::max<size_t>(dataOut.size(), dataIn));
    PassThrough p{MiniportRequest("AACAPI", 0x42264, dataOffset + dataLength, 180), dataOffset};
    MiniportRequest& r = p.request;
    r.put(28, 88, 2);
    r.put(33, path, 1);
    r.put(34, target, 1);
    // The CDB length is copied as given; an empty CDB therefore declares length 0, which the node
    // answers with request status 0x06.
    r.put(38, cdb.size(), 1);
    r.put(39, senseSize, 1);
    // Flag bits are independent. 0x20 marks no sense area, 0x40 marks data coming in and 0x80
    // marks data going out, so a tunnel carrier with both directions gets 0xC0.
    r.put(40, (senseSize == 0 ? 0x20 : 0) | (dataIn > 0 ? 0x40 : 0) | (dataOut.empty() ? 0 : 0x80), 4);
    r.put(44, dataLength, 4);
    r.put(48, 60, 4);
    // The CDB sits at 100, and a 16-byte carrier ends exactly where the sense area begins at 116.
    r.putBytes(100, cdb);
    r.putBytes(dataOffset, dataOut);
    return p;
}

// A CSMI SSP buffer for the tunnel: the drive's device address as logical unit.
std::vector<uint8_t> tunnelled(uint64_t device, const std::vector<uint8_t>& cdb, uint32_t dataLength,
                               uint32_t flags = 0) {
    // The inner buffer is 372 bytes of header plus the data. The transfer count lands at 364 and
    // the data at 368, so 36 bytes of INQUIRY make a 408-byte buffer.
    MiniportRequest inner("", 24, dataLength + 372);
    inner.put(12, 60, 4);
    // The device address goes in big-endian, the byte order the node's report uses for addresses.
    inner.putBig(40, device, 8);
    inner.put(48, cdb.size(), 1);
    inner.putBytes(52, cdb);
    // An explicit flags value wins. Otherwise it is 1 when data is expected and 4 when none is;
    // the out-and-back test passes 3.
    inner.put(68, flags != 0 ? flags : dataLength > 0 ? 1 : 4, 4);
    inner.put(96, dataLength, 4);
    return inner.bytes;
}

// Wraps a CSMI opcode in a 16-byte CDB for controller command 0x68. The buffer size goes
// big-endian in bytes 7-8, so 408 becomes 0x01 0x98 and 2092 becomes 0x08 0x2C.
std::vector<uint8_t> carrier(uint8_t csmiOpcode, size_t size) {
    std::vector<uint8_t> cdb(16, 0);
    cdb[0] = 0x27;
    cdb[5] = csmiOpcode;
    cdb[6] = 0x68;
    cdb[7] = static_cast<uint8_t>(size >> 8);
    cdb[8] = static_cast<uint8_t>(size);
    return cdb;
}

// Sends a tunnelled SSP command; answers the embedded buffer after the call.
MiniportRequest tunnel(HANDLE node, uint64_t device, const std::vector<uint8_t>& cdb, uint32_t dataLength,
                       PassThrough* carried = nullptr, uint32_t flags = 0) {
    // The same bytes go out as the command and are expected back at full size; the node rewrites
    // them in place in the data area.
    const std::vector<uint8_t> inner = tunnelled(device, cdb, dataLength, flags);
    PassThrough p = aacapi(0, carrier(0x18, inner.size()), inner, static_cast<uint32_t>(inner.size()));
    p.request.send(node);
    // The answer is copied out of the carrier's data area into a request of its own, so
    // returnCode() and get() read the drive's reply rather than the carrier's header.
    MiniportRequest embedded("", 24, inner.size());
    embedded.bytes = p.request.slice(p.dataOffset, inner.size());
    // The whole sent carrier is handed back only on request, so tests can check its request and
    // SCSI status alongside the embedded reply.
    if (carried != nullptr) {
        *carried = p;
    }
    return embedded;
}

// The fixture builds the machine with its virtual node present and opens the port the node answers
// on.
class SisController : public ::testing::Test {
protected:
    void SetUp() override {
        // A machine that fails to load stops the test here and prints the loader's error rather
        // than failing later on a closed handle.
        ASSERT_TRUE(machine.loaded()) << machine.error();
        node = storagetest::openDevice("\\\\.\\Scsi4:");
        ASSERT_NE(node, INVALID_HANDLE_VALUE);
        // The log is emptied after opening, so each test's entries()[0] is its own first request.
        plat::test::requestLog().clear();
    }
    void TearDown() override { CloseHandle(node); }

    storagetest::DescribedMachine machine{storagemachines::sisController(true)};
    HANDLE node = INVALID_HANDLE_VALUE;
};

// Builds an unsent firmware command with its number in the 2-byte field at 32; callers choose how
// much to send.
MiniportRequest firmwareCommand(uint16_t number) {
    MiniportRequest r("AACAPI", 0x42260, 540, 180);
    r.put(28, 1, 4);
    r.put(32, number, 2);
    r.put(34, 4, 1);
    r.put(36, 0x02000004, 4);
    return r;
}

TEST_F(SisController, TheProbeSequenceFindsTheVirtualNode) {
    MiniportRequest prepare("AACAPI", 0x4203B, 32, 180);
    prepare.put(24, 1, 4);
    prepare.put(28, 1, 1);
    // The probe starts with the request at 0x4203B, which answers return code 1.
    EXPECT_EQ(prepare.send(node).returnCode(), 1u);

    auto info = MiniportRequest("AACAPI", 0x42033, 540, 180).send(node);
    EXPECT_EQ(info.returnCode(), 1u);
    // The first information page sets bit 0x02 at 28+256; asking for page 2 with 2 at offset 28
    // clears it, which ends the paging.
    EXPECT_EQ(info.get(28 + 256, 1) & 0x02, 0x02u);  // a second page to ask for
    MiniportRequest second("AACAPI", 0x42033, 540, 180);
    second.put(28, 2, 4);
    EXPECT_EQ(second.send(node).get(28 + 256, 1) & 0x02, 0u);

    // The firmware commands go with 64 bytes in and come back with 540.
    auto features = firmwareCommand(703).send(node, 64);
    ASSERT_TRUE(features.ok);
    EXPECT_EQ(features.returnCode(), 1u);
    // Bit 16 of the word at 28+112 is set only when the node exists; the test without a node
    // expects it clear.
    EXPECT_EQ(features.get(28 + 112, 4) & 1u << 16, 1u << 16);
    auto where = firmwareCommand(706).send(node, 64);
    ASSERT_EQ(where.returnCode(), 1u);
    // The location 3, 0, 0 agrees with path 3 and target 0, the defaults of aacapi, and with the
    // node's log name sis0/3:0:0.
    EXPECT_EQ(where.get(28 + 232, 2), 3u);
    EXPECT_EQ(where.get(28 + 234, 2), 0u);
    EXPECT_EQ(where.get(28 + 236, 2), 0u);
}

// Without the node, command 703 still succeeds but clears bit 16, and 706 fails with return code
// 0.
TEST(SisControllerWithoutNode, SaysSoInCommand703AndRefuses706) {
    storagetest::DescribedMachine machine(storagemachines::sisController(false));
    ASSERT_TRUE(machine.loaded()) << machine.error();
    HANDLE node = storagetest::openDevice("\\\\.\\Scsi4:");
    auto features = firmwareCommand(703).send(node);
    EXPECT_EQ(features.returnCode(), 1u);
    EXPECT_EQ(features.get(28 + 112, 4) & 1u << 16, 0u);
    EXPECT_EQ(firmwareCommand(706).send(node).returnCode(), 0u);
    CloseHandle(node);
}

TEST_F(SisController, PassThroughReachesTheVirtualNodeWithTheDataAfterTheSenseArea) {
    // Both sense sizes must reach the same INQUIRY data, which shows the data offset moves with
    // the sense area: 152 for 32 and 120 for 0.
    for (uint8_t senseSize : {32, 0}) {
        PassThrough p = aacapi(0, {0x12, 0, 0, 0, 36, 0}, {}, 36, senseSize);
        EXPECT_EQ(p.dataOffset, senseSize == 32 ? 152u : 120u);
        MiniportRequest& r = p.request.send(node);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.get(31, 1), 1u);   // request status: success
        EXPECT_EQ(r.get(32, 1), 0u);   // GOOD
        EXPECT_EQ(r.get(44, 4), 36u);  // transfer count
        // sg_inq decodes the raw 36 bytes; the checks look for the enclosure-services bit and the
        // product text.
        const auto decoded = testsupport::decodeReply("sg_inq", {"--inhex={}", "--raw"}, r.slice(p.dataOffset, 36));
        EXPECT_NE(decoded.out.find("enclosure services"), std::string::npos) << decoded.out;
        EXPECT_NE(decoded.out.find("SIMSIS VNODE"), std::string::npos) << decoded.out;
    }
    // The first entry belongs to the 32-byte case and is logged under path 3, target 0, LUN 0.
    EXPECT_EQ(plat::test::requestLog().entries()[0].target, "sis0/3:0:0");
}

// The node lists the controller's devices in the 24-byte-entry report of
// physical LUNs (drive type 1, expander type 5, each by its 8-byte address)
// and has no logical drives to report.
TEST_F(SisController, TheNodeReportsThePhysicalDevicesAndNoLogicalOnes) {
    // The 56-byte allocation is one 8-byte header plus two 24-byte entries.
    const std::vector<uint8_t> physical = {0xC3, 0x02, 0, 0, 0, 0, 0, 0, 0, 56, 0, 0};
    PassThrough p = aacapi(0, physical, {}, 56);
    MiniportRequest& r = p.request.send(node);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.get(31, 1), 1u);
    EXPECT_EQ(r.get(44, 4), 56u);
    const auto report = r.slice(p.dataOffset, 56);
    // The header's list length is 48, which is two entries.
    EXPECT_EQ(std::vector<uint8_t>(report.begin(), report.begin() + 8), (std::vector<uint8_t>{0, 0, 0, 48, 2, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(report.begin() + 8, report.begin() + 16), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 5, 1}));
    // The drive's type byte sits 16 bytes into its entry, after its 8-byte address.
    EXPECT_EQ(report[8 + 16], 1);
    EXPECT_EQ(std::vector<uint8_t>(report.begin() + 32, report.begin() + 40),
              (std::vector<uint8_t>{0x50, 0x06, 0x05, 0xB0, 0, 0, 0x01, 0xFF}));
    EXPECT_EQ(report[32 + 16], 5);

    PassThrough logical = aacapi(0, {0xC4, 0x01, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0}, {}, 8);
    MiniportRequest& l = logical.request.send(node);
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(l.get(32, 1), 0u);
    // The logical report is a bare header with a zero list length.
    EXPECT_EQ(l.slice(logical.dataOffset, 8), (std::vector<uint8_t>{0, 0, 0, 0, 1, 0, 0, 0}));
}

TEST_F(SisController, RequestStatusTellsAnAbsentDeviceABadRequestAndAnInjectedOne) {
    // Target 7 has no device behind it, so selection times out before any SCSI status.
    EXPECT_EQ(aacapi(7, {0x00, 0, 0, 0, 0, 0}, {}, 0).request.send(node).get(31, 1), 0x0Au);  // selection timeout
    EXPECT_EQ(aacapi(0, {}, {}, 0).request.send(node).get(31, 1), 0x06u);                     // invalid request
    // An INQUIRY with EVPD set asks for page 0x99, which the node refuses. It reports an 18-byte
    // sense length at 39, and the sense key sits in the low nibble of sense byte 2.
    auto checked = aacapi(0, {0x12, 0x01, 0x99, 0, 36, 0}, {}, 36).request.send(node);
    EXPECT_EQ(checked.get(31, 1), 0x04u);  // error, with CHECK CONDITION and sense
    EXPECT_EQ(checked.get(32, 1), 2u);
    EXPECT_EQ(checked.get(39, 1), 18u);
    EXPECT_EQ(checked.get(116 + 2, 1) & 0x0F, 5u);

    sim::Fault notDone;
    notDone.match.target = "sis0/3:0:0";
    notDone.action.kind = Kind::CommandStatus;
    notDone.action.error = 0;
    // The fault stays active until the end of the test; it matches every command to the node.
    plat::test::faults().add(notDone);
    auto r = aacapi(0, {0x00, 0, 0, 0, 0, 0}, {}, 0).request.send(node);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.get(31, 1), 0u);  // not completed
}

TEST_F(SisController, TheTunnelCarriesSspToTheDriveBehindTheController) {
    // A placeholder that tunnel() overwrites with the sent carrier.
    PassThrough carried{MiniportRequest("", 0, 28), 0};
    auto embedded = tunnel(node, kDrive, {0x12, 0, 0, 0, 36, 0}, 36, &carried);
    ASSERT_TRUE(carried.request.ok);
    // 408 is the 372-byte header plus the 36 bytes of INQUIRY data, placed after the data offset.
    EXPECT_EQ(carried.request.bytes.size(), carried.dataOffset + 408);
    EXPECT_EQ(carried.request.get(31, 1), 1u);
    EXPECT_EQ(carried.request.get(32, 1), 0u);
    EXPECT_EQ(embedded.returnCode(), 0u);
    // Offset 105 holds the drive's SCSI status, which is separate from the carrier's status at 32.
    EXPECT_EQ(embedded.get(105, 1), 0u);
    EXPECT_EQ(embedded.get(364, 4), 36u);
    // Bytes 16-26 of the INQUIRY data are the start of the product identification field.
    EXPECT_EQ(std::string(embedded.bytes.begin() + 368 + 16, embedded.bytes.begin() + 368 + 27), "SIMSIS DISK");

    // Logged under the drive's own address, as the command it carried.
    const auto log = plat::test::requestLog().entries();
    // Only one entry is logged: the carrier itself is not logged beside the INQUIRY it carries.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].transport, "AACAPI");
    EXPECT_EQ(log[0].target, "sis0/0000000000000501");
    EXPECT_EQ(log[0].command, "INQUIRY");
}

TEST_F(SisController, TheTunnelTakesACommandOutAndBackIn) {
    // Flags 3: the data goes out with the command and the answer comes back.
    auto embedded = tunnel(node, kDrive, {0x12, 0, 0, 0, 36, 0}, 36, nullptr, 3);
    EXPECT_EQ(embedded.returnCode(), 0u);
    EXPECT_EQ(embedded.get(364, 4), 36u);
    EXPECT_EQ(std::string(embedded.bytes.begin() + 368 + 16, embedded.bytes.begin() + 368 + 27), "SIMSIS DISK");
}

TEST_F(SisController, TunnelledFailuresLandInTheEmbeddedBuffer) {
    // No device has address 0x701; the carrier still succeeds and the failure shows as return code
    // 1 in the embedded buffer.
    auto toNoOne = tunnel(node, 0x0000000000000701, {0x00, 0, 0, 0, 0, 0}, 0);
    EXPECT_EQ(toNoOne.returnCode(), 1u);

    sim::Fault check;
    check.match.target = "sis0/0000000000000501";
    check.action.kind = Kind::CheckCondition;
    check.action.sense.key = 0x2;
    check.action.sense.asc = 0x04;
    check.action.sense.ascq = 0x01;
    plat::test::faults().add(check);
    auto checked = tunnel(node, kDrive, {0x00, 0, 0, 0, 0, 0}, 0);
    EXPECT_EQ(checked.returnCode(), 0u);
    // Offsets 104 and 105 both read 2 for this check. The sense length sits big-endian at 106 and
    // the sense itself at 108, and sg_decode_sense turns sense key 2 into Not Ready.
    EXPECT_EQ(checked.get(104, 1), 2u);
    EXPECT_EQ(checked.get(105, 1), 2u);
    const auto decoded = testsupport::decodeReply("sg_decode_sense", {"--binary={}"},
                                                  checked.slice(108, checked.getBig(106, 2)));
    EXPECT_NE(decoded.out.find("Not Ready"), std::string::npos) << decoded.out;
    // Clearing the check before adding the next fault keeps it from answering the return-code
    // case.
    plat::test::faults().clear();

    sim::Fault refused;
    refused.match.target = "sis0/0000000000000501";
    refused.action.kind = Kind::ReturnCode;
    // The fault's error value comes back unchanged as the embedded return code, 3 here.
    refused.action.error = 3;
    plat::test::faults().add(refused);
    EXPECT_EQ(tunnel(node, kDrive, {0x00, 0, 0, 0, 0, 0}, 0).returnCode(), 3u);
}

TEST_F(SisController, AFaultOnTheCarrierKeepsTheDriveUnasked) {
    // Each case pairs a fault on the carrier with the carrier's request status and SCSI status. A
    // check or busy gives request status 0x04 with SCSI status 2 or 0x08, and a command status of
    // 0 gives 0 and 0.
    struct Case {
        Kind kind;
        uint32_t code;
        uint8_t requestStatus, scsiStatus;
    } cases[] = {
        {Kind::CheckCondition, 0, 0x04, 2},
        {Kind::Busy, 0, 0x04, 0x08},
        {Kind::CommandStatus, 0, 0x00, 0},
    };
    for (const Case& c : cases) {
        sim::Fault f;
        f.match.target = "sis0/3:0:0";
        // Matching the command name limits the fault to the tunnel carrier, so only the carrier
        // fails.
        f.match.command = "CSMI TUNNEL";
        f.action.kind = c.kind;
        f.action.error = c.code;
        f.action.sense.key = 0x4;
        f.action.sense.asc = 0x44;
        plat::test::faults().add(f);
        // The log and, at the end, the faults are reset on every pass, so each case sees exactly
        // one entry and only its own fault.
        plat::test::requestLog().clear();
        PassThrough carried{MiniportRequest("", 0, 28), 0};
        auto embedded = tunnel(node, kDrive, {0x12, 0, 0, 0, 36, 0}, 36, &carried);
        EXPECT_EQ(carried.request.get(31, 1), c.requestStatus) << sim::describe(f.action);
        EXPECT_EQ(carried.request.get(32, 1), c.scsiStatus) << sim::describe(f.action);
        EXPECT_EQ(embedded.get(364, 4), 0u) << sim::describe(f.action);  // no data from the drive
        const auto log = plat::test::requestLog().entries();
        ASSERT_EQ(log.size(), 1u);
        // The only entry is the carrier, which shows the drive was never asked.
        EXPECT_EQ(log[0].target, "sis0/3:0:0");
        EXPECT_EQ(log[0].command, "CSMI TUNNEL");
        plat::test::faults().clear();
    }
}

TEST_F(SisController, ACarrierThatDoesNotDescribeItsBufferIsRefused) {
    const std::vector<uint8_t> inner = tunnelled(kDrive, {0x00, 0, 0, 0, 0, 0}, 0);
    // The CDB declares 8 bytes more than the buffer carries, and the node answers CHECK CONDITION.
    auto wrongSize = aacapi(0, carrier(0x18, inner.size() + 8), inner, static_cast<uint32_t>(inner.size()));
    EXPECT_EQ(wrongSize.request.send(node).get(32, 1), 2u);
    EXPECT_EQ(wrongSize.request.get(116 + 12, 1), 0x24u);  // INVALID FIELD IN CDB
    // CSMI opcode 0x14 in place of 0x18 is refused the same way.
    auto wrongRequest = aacapi(0, carrier(0x14, inner.size()), inner, static_cast<uint32_t>(inner.size()));
    EXPECT_EQ(wrongRequest.request.send(node).get(32, 1), 2u);
}

TEST_F(SisController, SmpOverSisReachesTheExpander) {
    // The SMP buffer is 2092 bytes. The expander address goes at 32, the 4-byte request length at
    // 40 and the request frame at 44; 0x40 0x00 is an SMP REPORT GENERAL.
    MiniportRequest inner("", 23, 2092);
    inner.put(12, 60, 4);
    inner.putBig(32, kExpander, 8);
    inner.put(40, 4, 4);
    inner.putBytes(44, {0x40, 0x00, 0x00, 0x00});
    PassThrough p = aacapi(0, carrier(0x17, 2092), inner.bytes, 2092);
    // Bytes 7-8 of the carrier CDB hold 2092 as 0x082C.
    EXPECT_EQ(p.request.getBig(100 + 7, 2), 0x082Cu);
    p.request.send(node);
    ASSERT_EQ(p.request.get(31, 1), 1u);
    const auto reply = p.request.slice(p.dataOffset, 2092);
    // The response frame begins at 1072; byte 20 of the reply carries the CSMI return code.
    EXPECT_EQ(reply[20], 0u);           // CSMI return code
    EXPECT_EQ(reply[1072], 0x41);       // response frame
    EXPECT_EQ(reply[1072 + 9], 3);      // phys
    EXPECT_EQ(plat::test::requestLog().entries()[0].target, "sis0/500605B0000001FF");
}

TEST_F(SisController, TheControllerRequestTakesItsParameterByte) {
    // This controller request carries one parameter byte at 28, and the log records it as a
    // one-byte CDB.
    MiniportRequest r("AACAPI", 0x4203F, 118, 180);
    r.put(24, 2, 4);
    r.put(28, 0x05, 1);
    r.put(30, 88, 2);
    r.put(32, 2, 1);
    r.put(46, 30, 4);
    EXPECT_EQ(r.send(node).returnCode(), 1u);
    const auto log = plat::test::requestLog().entries();
    EXPECT_EQ(log[0].command, "AACAPI CONTROLLER REQUEST");
    EXPECT_EQ(log[0].cdb, std::vector<uint8_t>{0x05});
}

// A SIS controller with management: its commands reach the virtual node;
// sisdisk0 is its drive 5, sisexp0 its device 6.
class ManagedSisController : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(machine.loaded()) << machine.error();
        node = storagetest::openDevice("\\\\.\\Scsi4:");
        ASSERT_NE(node, INVALID_HANDLE_VALUE);
    }
    void TearDown() override { CloseHandle(node); }
    // Edits the described machine as text. It adds management after the first "sis": { and a
    // device number 6 after the first expander kind. If either text is missing, find yields npos
    // and replace throws std::out_of_range.
    static std::string storage() {
        std::string described = storagemachines::sisController(true);
        const std::string sis = R"("sis": {)";
        described.replace(described.find(sis), sis.size(), sis + R"("management": {"firmware": "1.00"}, )");
        const std::string expander = R"("kind": "expander",)";
        described.replace(described.find(expander), expander.size(), expander + R"( "number": 6,)");
        return described;
    }

    storagetest::DescribedMachine machine{storage()};
    HANDLE node = INVALID_HANDLE_VALUE;
};

TEST_F(ManagedSisController, TheMachinesRebootPlaysTheScriptPendingForADrive) {
    // The virtual clock scope wraps the writes and the reboot.
    plat::test::VirtualClockScope clock;
    std::vector<uint8_t> chunk = scripttest::Script{}.scsi(scripttest::kTestUnitReady).bytes();
    // The script is padded to 32768 bytes, which the first CDB declares in bytes 7-8 as 0x80 0x00.
    chunk.resize(32768, 0);
    // Both writes address drive 5, sisdisk0, in byte 2. The second sends the 4 bytes its CDB
    // declares as 0x00 0x04.
    for (const auto& [cdb, data] : {std::pair{std::vector<uint8_t>{0x27, 0, 5, 1, 1, 0, 0x36, 0x80, 0x00, 0}, chunk},
                                    std::pair{std::vector<uint8_t>{0x27, 0, 5, 0, 0, 0, 0x37, 0x00, 0x04, 0},
                                              std::vector<uint8_t>{2, 0, 0, 0}}}) {
        auto written = aacapi(0, cdb, data, 0).request.send(node);
        // Each write must neither fail with request status 0x04 nor end in a SCSI status other
        // than GOOD.
        ASSERT_NE(written.get(31, 1), 0x04u);
        ASSERT_EQ(written.get(32, 1), 0u);
    }
    plat::test::requestLog().clear();

    // The log is cleared before the reboot, so its only entry is the script's TEST UNIT READY to
    // sisdisk0.
    plat::test::reboot();
    const auto log = plat::test::requestLog().entries();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].target, "sisdisk0");
    EXPECT_EQ(log[0].command, "TEST UNIT READY");
}

// The controller lists its expander under the device number it was given,
// with its SAS address as world-wide name, and knows it by that number:
// its identify data gives that address and, the controller having no box,
// no box (255); nor does the controller count a box.
TEST_F(ManagedSisController, TheControllerListsItsExpanderUnderItsNumber) {
    PassThrough listed = aacapi(0, {0xC3, 0x02, 0, 0, 0, 0, 0, 0, 0, 56, 0, 0}, {}, 56);
    listed.request.send(node);
    ASSERT_EQ(listed.request.get(32, 1), 0u);
    // The expander's entry is the second one, 8 header bytes plus 24 bytes into the report.
    const auto report = listed.request.slice(listed.dataOffset + 32, 24);
    EXPECT_EQ(std::vector<uint8_t>(report.begin(), report.begin() + 16),
              (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 6, 1, 0x50, 0x06, 0x05, 0xB0, 0, 0, 0x01, 0xFF}));
    EXPECT_EQ(report[16], 5);

    // Byte 2 names device 6, and bytes 7-8 ask for 0x0A00 = 2560 bytes, the same length the
    // request reserves.
    PassThrough identify = aacapi(0, {0x26, 0, 6, 0, 0, 0, 0x15, 0x0A, 0x00, 0}, {}, 2560);
    identify.request.send(node);
    ASSERT_EQ(identify.request.get(32, 1), 0u);
    EXPECT_EQ(identify.request.slice(identify.dataOffset + 142, 8),
              (std::vector<uint8_t>{0x50, 0x06, 0x05, 0xB0, 0, 0, 0x01, 0xFF}));
    EXPECT_EQ(identify.request.get(identify.dataOffset + 1220, 1), 0xFFu);
    // Device 0 is the controller itself, and bytes 7-8 ask for 0x0400 = 1024 bytes.
    PassThrough controller = aacapi(0, {0x26, 0, 0, 0, 0, 0, 0x11, 0x04, 0x00, 0}, {}, 1024);
    controller.request.send(node);
    ASSERT_EQ(controller.request.get(32, 1), 0u);
    EXPECT_EQ(controller.request.get(controller.dataOffset + 160, 1), 0u);
}

// The boot-strap read carries no length in CDB bytes 7-8: it moves the
// request's data length.
TEST_F(ManagedSisController, TheBootStrapAreaKeepsWhatIsWrittenToIt) {
    // The write sends a single byte, 0x3C; its CDB declares 0x00D4 = 212 in bytes 7-8.
    auto written = aacapi(0, {0x27, 0, 0xF0, 0x01, 0x01, 0, 0x42, 0, 0xD4, 0x01}, {0x3C}, 0).request.send(node);
    ASSERT_EQ(written.get(32, 1), 0u);
    // The read's length comes from the 512 reserved for data coming in.
    PassThrough read = aacapi(0, {0x26, 0, 0, 0, 0, 0, 0x42, 0, 0xD4, 0x01}, {}, 512);
    read.request.send(node);
    ASSERT_EQ(read.request.get(32, 1), 0u);
    std::vector<uint8_t> expected(512, 0);
    expected[0x1F0] = 0x3C;  // past the 212 bytes that bytes 7-8 would ask for
    // All 512 bytes are zero except offset 0x1F0 = 496, which is beyond byte 212.
    EXPECT_EQ(read.request.slice(read.dataOffset, 512), expected);
}

} // namespace

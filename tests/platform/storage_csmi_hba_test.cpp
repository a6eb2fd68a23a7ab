// A SAS host bus adapter through its CSMI driver: the probes, phy
// information with a direct disk and a wide port to an expander, SSP to
// disks by SAS address (replies decoded by sg3_utils), the SMP walk through
// the expander, pause and resume, and faults on the devices behind the port.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "sim/adapter_drivers.h"
#include "sim/csmi_port.h"
#include "sim/faults.h"
#include "sim/request_log.h"
#include "sim/topology.h"
#include "storage_fixture.h"
#include "storage_miniport_buffer.h"
#include "support/reply_decoder.h"
#include "support/small_machines.h"

namespace {

using storagetest::MiniportRequest;
using storagetest::smp;
using Kind = sim::FaultAction::Kind;

// SAS addresses of the adapter's port, the disk linked on phy 0, the expander on phys 1-2 and the
// disk behind it, as the phy information and DISCOVER tests expect them.
constexpr uint64_t kPort = 0x500605B000000000;
constexpr uint64_t kDiskA = 0x5000C500000000A1;
constexpr uint64_t kExpander = 0x500605B0000000FF;
constexpr uint64_t kDiskB = 0x5000C500000000B1;

// SSP pass-through buffer offsets.
constexpr size_t kSspData = 368;

// Builds a CSMISAS opcode 24 request whose last dataLength bytes, from kSspData on, are the data
// area. It puts the phy at 28, 0xFF at 29, the target address at 32, the CDB length at 48 and the
// CDB at 52. Offset 68 gets 1 when data is expected and 4 when none, and 96 gets the data length.
MiniportRequest ssp(uint8_t phy, uint64_t address, const std::vector<uint8_t>& cdb, uint32_t dataLength) {
    MiniportRequest r("CSMISAS", 24, kSspData + dataLength);
    r.put(28, phy, 1);
    r.put(29, 0xFF, 1);
    r.putBig(32, address, 8);
    r.put(48, cdb.size(), 1);
    r.putBytes(52, cdb);
    r.put(68, dataLength > 0 ? 1 : 4, 4);
    r.put(96, dataLength, 4);
    // The data area is filled with 0xEE so a test can find where the device stopped writing, as
    // the INQUIRY test does just past the returned count.
    std::fill(r.bytes.begin() + kSspData, r.bytes.end(), 0xEE);
    return r;
}

const std::vector<uint8_t> kReportGeneral = {0x40, 0x00, 0x00, 0x00};
// The phy to describe goes in byte 9 of the request.
std::vector<uint8_t> discover(uint8_t phy) { return {0x40, 0x10, 0x00, 0x00, 0, 0, 0, 0, 0, phy, 0, 0}; }

class CsmiHba : public ::testing::Test {
protected:
    // The machine member is built before SetUp runs. The log is cleared after the open, so each
    // test counts only its own requests.
    void SetUp() override {
        ASSERT_TRUE(machine.loaded()) << machine.error();
        node = storagetest::openDevice("\\\\.\\Scsi2:");
        ASSERT_NE(node, INVALID_HANDLE_VALUE);
        plat::test::requestLog().clear();
    }
    void TearDown() override { CloseHandle(node); }

    // Reaches the CsmiPort driver behind the adapter object directly, so tests can read pause
    // counts that no request reports.
    std::shared_ptr<sim::CsmiPort> port() const {
        return sim::driverOf<sim::CsmiPort>(*sim::storage()->findObject("\\\\.\\Scsi2:")->adapter);
    }

    storagetest::DescribedMachine machine{storagemachines::kCsmiHba};
    HANDLE node = INVALID_HANDLE_VALUE;
};

TEST_F(CsmiHba, ProbesAnswerDriverInformationConfigurationAndStatus) {
    // Driver information is asked for under "CSMIALL" with opcode 1. The text fields start at 28
    // and 28+81, and the four 2-byte numbers after them are checked as given.
    auto info = MiniportRequest("CSMIALL", 1, 204).send(node);
    ASSERT_TRUE(info.ok);
    EXPECT_EQ(info.returnCode(), 0u);
    EXPECT_EQ(info.text(28), "simsas2");
    EXPECT_EQ(info.text(28 + 81), "Simulated SAS HBA driver");
    EXPECT_EQ(info.get(28 + 162, 2), 2u);
    EXPECT_EQ(info.get(28 + 164, 2), 51u);
    EXPECT_EQ(info.get(28 + 166, 2), 7u);
    EXPECT_EQ(info.get(28 + 168, 2), 1u);

    auto config = MiniportRequest("CSMIALL", 2, 208).send(node);
    ASSERT_TRUE(config.ok);
    EXPECT_EQ(config.returnCode(), 0u);
    EXPECT_EQ(config.get(28 + 16, 2), 3u);  // slot
    EXPECT_EQ(config.get(28 + 20, 1), 4u);  // bus
    EXPECT_EQ(config.text(28 + 52), "HBA0SERIAL01");
    EXPECT_EQ(config.get(28 + 134, 2), 16u);  // firmware major
    EXPECT_EQ(config.get(28 + 142, 2), 8u);   // BIOS major
    EXPECT_EQ(config.get(28 + 144, 2), 37u);

    auto status = MiniportRequest("CSMIALL", 3, 64).send(node);
    ASSERT_TRUE(status.ok);
    EXPECT_EQ(status.get(28, 4), 1u);  // good

    // The request log names each probe under the adapter.
    const auto log = plat::test::requestLog().entries();
    // Three entries, one per probe, since SetUp cleared the log.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].transport, "CSMIALL");
    EXPECT_EQ(log[0].command, "CSMI GET DRIVER INFO");
    EXPECT_EQ(log[2].target, "hba0");
}

TEST_F(CsmiHba, RefusesARequestUnderAnotherSignatureOrWithoutRoomForItsPayload) {
    struct Case {
        const char* signature;
        uint32_t opcode;
        size_t size;
        uint32_t returnCode;
    } cases[] = {
        {"CSMISAS", 1, 204, 2},   // driver information goes under "CSMIALL"
        {"CSMIALL", 20, 2080, 2},  // phy information under "CSMISAS"
        {"CSMISAS", 99, 64, 2},   // no such request
        {"CSMIALL", 2, 100, 3},   // the configuration needs 180 bytes
        {"CSMISAS", 20, 1000, 3},
    };
    // In these cases a wrong signature or an unknown opcode gives return code 2, and a buffer too
    // small for the payload gives 3. The call itself still succeeds.
    for (const Case& c : cases) {
        auto r = MiniportRequest(c.signature, c.opcode, c.size).send(node);
        ASSERT_TRUE(r.ok) << c.signature << " " << c.opcode;
        EXPECT_EQ(r.returnCode(), c.returnCode) << c.signature << " " << c.opcode;
    }
}

TEST_F(CsmiHba, PhyInformationShowsTheDiskAndAWidePortToTheExpander) {
    // The 2080-byte buffer holds 32 bytes before the entries plus 32 entries of 64 bytes: 32 + 64
    // × 32 = 2080.
    auto r = MiniportRequest("CSMISAS", 20, 2080).send(node);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.returnCode(), 0u);
    EXPECT_EQ(r.get(28, 1), 4u);
    struct Expect {
        uint8_t port, deviceType, targetProtocols;
        uint64_t address;
        uint8_t attachedPhy;
    } expected[] = {
        {0, 0x10, 0x08, kDiskA, 0},
        {1, 0x20, 0x02, kExpander, 0},
        {1, 0x20, 0x02, kExpander, 1},  // the second link of the wide port
        {2, 0x00, 0x00, 0, 0},
    };
    for (size_t i = 0; i < 4; ++i) {
        // Entry i starts at 32 + 64 × i, so phy 3 begins at 224.
        const size_t at = 32 + 64 * i;
        EXPECT_EQ(r.get(at + 0, 1), 0x10u) << i;        // the port is an end device
        EXPECT_EQ(r.getBig(at + 12, 8), kPort) << i;
        EXPECT_EQ(r.get(at + 20, 1), i) << i;
        EXPECT_EQ(r.get(at + 28, 1), expected[i].port) << i;
        // Only linked phys report a rate; phy 3, with device type 0, reads 0.
        EXPECT_EQ(r.get(at + 29, 1), expected[i].deviceType ? 0x0Au : 0u) << i;  // 6 Gbit/s when linked
        EXPECT_EQ(r.get(at + 36, 1), expected[i].deviceType) << i;
        EXPECT_EQ(r.get(at + 39, 1), expected[i].targetProtocols) << i;
        // Entries 1 and 2 share port 1 and the expander's address, attached to its phys 0 and 1:
        // the two links of the wide port.
        EXPECT_EQ(r.getBig(at + 48, 8), expected[i].address) << i;
        EXPECT_EQ(r.get(at + 56, 1), expected[i].attachedPhy) << i;
    }
}

TEST_F(CsmiHba, SspInquiryReachesTheDiskBySasAddress) {
    // INQUIRY asks for 96 bytes into a 512-byte buffer.
    auto r = ssp(0, kDiskA, {0x12, 0, 0, 0, 96, 0}, 512).send(node);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.returnCode(), 0u);
    EXPECT_EQ(r.get(100, 1), 0u);  // open accepted
    EXPECT_EQ(r.get(101, 1), 1u);  // completed
    EXPECT_EQ(r.get(105, 1), 0u);  // GOOD
    // The count of bytes the disk returned sits at 364, just before the data area at 368.
    const uint32_t dataBytes = static_cast<uint32_t>(r.get(364, 4));
    ASSERT_GT(dataBytes, 35u);
    ASSERT_LE(dataBytes, 96u);  // the allocation length, not the buffer's 512
    EXPECT_EQ(r.bytes[kSspData + dataBytes], 0xEE);

    // sg_inq decodes only the returned bytes, so finding the product name checks the reply's
    // layout, not just its length.
    const auto decoded = testsupport::decodeReply("sg_inq", {"--inhex={}", "--raw"}, r.slice(kSspData, dataBytes));
    EXPECT_EQ(decoded.status, 0);
    EXPECT_NE(decoded.out.find("SIMSAS A"), std::string::npos) << decoded.out;

    const auto log = plat::test::requestLog().entries();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].transport, "CSMISAS");
    EXPECT_EQ(log[0].target, "hba0/5000C500000000A1");
    EXPECT_EQ(log[0].command, "INQUIRY");
    // The log keeps the buffer's 512 as the transfer length and the bytes actually moved as
    // dataIn.length.
    EXPECT_EQ(log[0].transferLength, 512u);
    EXPECT_EQ(log[0].dataIn.length, dataBytes);
}

TEST_F(CsmiHba, SspCheckConditionComesBackAsSenseResponseData) {
    sim::Fault f;
    // No command is matched, so the fault hits any request to disk A, here the all-zero CDB.
    f.match.target = "hba0/5000C500000000A1";
    f.action.kind = Kind::CheckCondition;
    f.action.sense.key = 0x3;
    f.action.sense.asc = 0x11;
    plat::test::faults().add(f);
    auto r = ssp(0, kDiskA, {0x00, 0, 0, 0, 0, 0}, 0).send(node);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.returnCode(), 0u);
    EXPECT_EQ(r.get(104, 1), 2u);  // sense data present
    EXPECT_EQ(r.get(105, 1), 2u);  // CHECK CONDITION
    // The sense length is read from 106-107 with getBig; 18 bytes fit fixed-format sense, which is
    // decoded from 108.
    const size_t length = r.getBig(106, 2);
    ASSERT_EQ(length, 18u);
    const auto decoded = testsupport::decodeReply("sg_decode_sense", {"--binary={}"}, r.slice(108, length));
    EXPECT_NE(decoded.out.find("Medium Error"), std::string::npos) << decoded.out;
    EXPECT_NE(decoded.out.find("Unrecovered read error"), std::string::npos) << decoded.out;
}

TEST_F(CsmiHba, SspOrSmpToAnAddressTheDomainLacksFailsWithoutAConnection) {
    // An address absent from the domain fails with return code 1 and status 3 at byte 100.
    auto toNoOne = ssp(0, 0x5000C5000000FFFF, {0x00, 0, 0, 0, 0, 0}, 0).send(node);
    ASSERT_TRUE(toNoOne.ok);
    EXPECT_EQ(toNoOne.returnCode(), 1u);
    EXPECT_EQ(toNoOne.get(100, 1), 3u);  // no destination
    // The expander is in the domain but takes no SSP, so its status is 5 instead.
    auto sspToExpander = ssp(1, kExpander, {0x00, 0, 0, 0, 0, 0}, 0).send(node);
    EXPECT_EQ(sspToExpander.returnCode(), 1u);
    EXPECT_EQ(sspToExpander.get(100, 1), 5u);  // protocol not supported
    auto smpToDisk = smp(kDiskA, kReportGeneral).send(node);
    EXPECT_EQ(smpToDisk.returnCode(), 1u);
    // For SMP the same status sits at 1064 of the SMP buffer.
    EXPECT_EQ(smpToDisk.get(1064, 4), 5u);
}

TEST_F(CsmiHba, SmpWalksTheExpanderAndSspReachesTheDiskBehindIt) {
    auto general = smp(kExpander, kReportGeneral).send(node);
    ASSERT_TRUE(general.ok);
    ASSERT_EQ(general.returnCode(), 0u);
    // The SMP reply starts at 1072; the count at 1068 must exceed 9, so byte 9 of the reply was
    // returned.
    EXPECT_GT(general.get(1068, 4), 9u);
    EXPECT_EQ(general.get(1072, 1), 0x41u);
    EXPECT_EQ(general.get(1074, 1), 0u);  // accepted
    // Byte 9 of REPORT GENERAL gives four phys, matching DISCOVER answering for phys 0-3 and
    // refusing phy 4.
    EXPECT_EQ(general.get(1072 + 9, 1), 4u);

    struct Expect {
        uint8_t deviceType;  // byte 12
        uint8_t initiator, target;
        uint64_t attached;
        uint8_t attachedPhy;
    } expected[] = {
        {0x10, 0x0E, 0x00, kPort, 1},
        {0x10, 0x0E, 0x00, kPort, 2},
        {0x10, 0x00, 0x08, kDiskB, 0},
        {0x10, 0x00, 0x08, 0x500605B0000000FE, 0},
    };
    // Expander phys 0 and 1 attach to adapter phys 1 and 2, the same links the phy information
    // reports from the adapter's side. Phy 2 holds disk B.
    for (uint8_t phy = 0; phy < 4; ++phy) {
        auto d = smp(kExpander, discover(phy)).send(node);
        ASSERT_TRUE(d.ok);
        const size_t at = 1072;
        EXPECT_EQ(d.get(at + 2, 1), 0u) << +phy;
        EXPECT_EQ(d.get(at + 9, 1), phy);
        EXPECT_EQ(d.get(at + 12, 1), expected[phy].deviceType) << +phy;
        EXPECT_EQ(d.get(at + 14, 1), expected[phy].initiator) << +phy;
        EXPECT_EQ(d.get(at + 15, 1), expected[phy].target) << +phy;
        // Every phy reports the expander's own address at byte 16.
        EXPECT_EQ(d.getBig(at + 16, 8), kExpander) << +phy;
        EXPECT_EQ(d.getBig(at + 24, 8), expected[phy].attached) << +phy;
        EXPECT_EQ(d.get(at + 32, 1), expected[phy].attachedPhy) << +phy;
    }
    // Each of these sends a fresh DISCOVER and reads one field: the rate at byte 13, or the 0x80
    // bit at byte 43.
    EXPECT_EQ(smp(kExpander, discover(2)).send(node).get(1072 + 13, 1), 0x0Bu);  // 12 Gbit/s
    EXPECT_EQ(smp(kExpander, discover(2)).send(node).get(1072 + 43, 1) & 0x80, 0u);
    EXPECT_EQ(smp(kExpander, discover(3)).send(node).get(1072 + 43, 1) & 0x80, 0x80u);  // virtual phy
    auto none = smp(kExpander, discover(4)).send(node);
    EXPECT_EQ(none.get(1072 + 2, 1), 0x10u);  // phy does not exist
    // A phy that does not exist gives function result 0x10 and a count of only 4.
    EXPECT_EQ(none.get(1068, 4), 4u);

    // Disk B is reached only through the expander, yet SSP on phy 1 finds it by address. Bytes
    // 16-23 of the INQUIRY data are the start of its product field.
    auto behind = ssp(1, kDiskB, {0x12, 0, 0, 0, 36, 0}, 36).send(node);
    ASSERT_EQ(behind.returnCode(), 0u);
    EXPECT_EQ(std::string(behind.bytes.begin() + kSspData + 16, behind.bytes.begin() + kSspData + 24), "SIMSAS B");

    // Each SMP request is logged under the expander's own address.
    const auto log = plat::test::requestLog().entries();
    // log[0] is the REPORT GENERAL and log[1] the first DISCOVER, both under the expander's
    // address.
    EXPECT_EQ(log[0].target, "hba0/500605B0000000FF");
    EXPECT_EQ(log[0].command, "SMP REPORT GENERAL");
    EXPECT_EQ(log[1].command, "SMP DISCOVER");
}

TEST_F(CsmiHba, PausesAndResumesBackgroundActivityOfAKnownDevice) {
    // Opcode 0x25 pauses and 0x26 resumes the device whose address is put at 28; the same request
    // objects are sent again below.
    auto pause = MiniportRequest("CSMISAS", 0x25, 100);
    pause.putBig(28, kExpander, 8);
    ASSERT_EQ(pause.send(node).returnCode(), 0u);
    EXPECT_TRUE(port()->paused(kExpander));
    EXPECT_FALSE(port()->paused(kDiskA));

    auto resume = MiniportRequest("CSMISAS", 0x26, 100);
    resume.putBig(28, kExpander, 8);
    ASSERT_EQ(resume.send(node).returnCode(), 0u);
    EXPECT_FALSE(port()->paused(kExpander));

    // Pauses nest; a resume that finds nothing paused is counted, and both
    // last into the device state.
    ASSERT_EQ(pause.send(node).returnCode(), 0u);
    ASSERT_EQ(pause.send(node).returnCode(), 0u);
    ASSERT_EQ(resume.send(node).returnCode(), 0u);
    EXPECT_TRUE(port()->paused(kExpander));
    auto resumeDisk = MiniportRequest("CSMISAS", 0x26, 100);
    resumeDisk.putBig(28, kDiskA, 8);
    // Disk A was never paused, so its resume still returns 0 but is counted as unmatched.
    ASSERT_EQ(resumeDisk.send(node).returnCode(), 0u);
    EXPECT_EQ(port()->unmatchedResumes(kDiskA), 1u);
    EXPECT_EQ(port()->unmatchedResumes(kExpander), 0u);
    sim::DeviceState kept;
    // The state is saved with one expander pause and one unmatched disk-A resume; restoreState
    // then undoes the resume sent after it.
    port()->saveState(kept);
    ASSERT_EQ(resume.send(node).returnCode(), 0u);
    EXPECT_FALSE(port()->paused(kExpander));
    port()->restoreState(kept);
    EXPECT_TRUE(port()->paused(kExpander));
    EXPECT_EQ(port()->unmatchedResumes(kDiskA), 1u);
    // This resume clears the pause brought back by restoreState.
    ASSERT_EQ(resume.send(node).returnCode(), 0u);

    auto unknown = MiniportRequest("CSMISAS", 0x25, 100);
    unknown.putBig(28, 0x1234, 8);
    // An address not in the domain gets return code 3.
    EXPECT_EQ(unknown.send(node).returnCode(), 3u);
}

TEST_F(CsmiHba, FaultsHitTheDeviceBehindThePortUnderItsOwnAddress) {
    // A driver return code for one disk's SSP; the other disk answers.
    sim::Fault code;
    // Matched by target only, so disk B's request passes untouched; clear() drops the fault before
    // the next block.
    code.match.target = "hba0/5000C500000000A1";
    code.action.kind = Kind::ReturnCode;
    code.action.error = 1;
    plat::test::faults().add(code);
    EXPECT_EQ(ssp(0, kDiskA, {0x00, 0, 0, 0, 0, 0}, 0).send(node).returnCode(), 1u);
    EXPECT_EQ(ssp(1, kDiskB, {0x00, 0, 0, 0, 0, 0}, 0).send(node).returnCode(), 0u);
    plat::test::faults().clear();

    // The second DISCOVER fails in the driver call.
    sim::Fault second;
    second.match.command = "SMP DISCOVER";
    // nth = 2 lets the first DISCOVER through and fails the second in the driver call itself, so
    // error carries ERROR_IO_DEVICE.
    second.match.nth = 2;
    second.action.kind = Kind::SystemError;
    second.action.error = ERROR_IO_DEVICE;
    plat::test::faults().add(second);
    EXPECT_TRUE(smp(kExpander, discover(0)).send(node).ok);
    EXPECT_EQ(smp(kExpander, discover(1)).send(node).error, ERROR_IO_DEVICE);
    plat::test::faults().clear();

    // A disk that claims more data than the buffer holds.
    sim::Fault longer;
    longer.match.target = "hba0/5000C500000000B1";
    longer.action.kind = Kind::LongAnswer;
    longer.action.bytes = 100;
    plat::test::faults().add(longer);
    auto claimed = ssp(1, kDiskB, {0x12, 0, 0, 0, 36, 0}, 36).send(node);
    // The count at 364 is the 36 bytes returned plus the fault's 100: 136, more than the 36-byte
    // buffer.
    EXPECT_EQ(claimed.get(364, 4), 136u);
    plat::test::faults().clear();

    // A slow phy information, on the clock.
    plat::test::VirtualClockScope virtualTime;
    sim::Fault slow;
    slow.match.command = "CSMI GET PHY INFO";
    slow.action.kind = Kind::Delay;
    slow.action.milliseconds = 2500;
    plat::test::faults().add(slow);
    const uint64_t before = GetTickCount64();
    EXPECT_TRUE(MiniportRequest("CSMISAS", 20, 2080).send(node).ok);
    EXPECT_GE(GetTickCount64() - before, 2500u);
    // The last log entry describes the fault by its kind and milliseconds.
    EXPECT_EQ(plat::test::requestLog().entries().back().fault, "delay 2500 ms");
}

// One caller's share of the traffic: SSP to a disk, SMP to the expander, or
// pausing and resuming it, each answered with return code 0.
struct Caller {
    // Every caller is given the fixture's one handle.
    HANDLE node;
    // Selects the request: 0 INQUIRY to disk A on phy 0, 1 the all-zero CDB to disk B on phy 1, 2
    // DISCOVER on the expander, 3 pause and resume of the expander.
    int kind;
    // Each thread counts only in its own Caller.
    int failures = 0;
};

DWORD callRepeatedly(void* argument) {
    auto* caller = static_cast<Caller*>(argument);
    // Twenty-four requests per caller; with four callers the log must hold 96.
    for (int i = 0; i < 24; ++i) {
        // Kind 2 cycles phys 0 to 3 with i % 4. Kind 3 pauses on even i and resumes on odd i, so
        // its last request, at i = 23, is a resume.
        MiniportRequest r = caller->kind == 0   ? ssp(0, kDiskA, {0x12, 0, 0, 0, 36, 0}, 36)
                            : caller->kind == 1 ? ssp(1, kDiskB, {0x00, 0, 0, 0, 0, 0}, 0)
                            : caller->kind == 2 ? smp(kExpander, discover(static_cast<uint8_t>(i % 4)))
                                                : MiniportRequest("CSMISAS", i % 2 == 0 ? 0x25 : 0x26, 100);
        // Only the pause and resume requests take an address after construction.
        if (caller->kind == 3) {
            r.putBig(28, kExpander, 8);
        }
        // Counts either a failed call or any nonzero return code.
        if (!r.send(caller->node).ok || r.returnCode() != 0) {
            ++caller->failures;
        }
    }
    return 0;
}

TEST_F(CsmiHba, SeveralThreadsShareThePortAndItsDomain) {
    std::vector<Caller> callers;
    for (int kind = 0; kind < 4; ++kind) {
        callers.push_back({node, kind});
    }
    storagetest::runOnThreads(callers, callRepeatedly);
    for (const Caller& caller : callers) {
        EXPECT_EQ(caller.failures, 0) << caller.kind;
    }
    EXPECT_EQ(plat::test::requestLog().size(), 96u);
    // Twelve pauses and twelve resumes alternate within one thread, so the expander ends unpaused
    // whatever the other threads sent.
    EXPECT_FALSE(port()->paused(kExpander));  // the last of the pair resumed it
}

TEST_F(CsmiHba, TheDeviceInterfacePathLeadsToTheSamePort) {
    // The device interface path opens the same adapter as "\\.\Scsi2:", so its phy information
    // shows the same four phys.
    HANDLE byInterface = storagetest::openDevice(
        "\\\\?\\pci#ven_1000&dev_0097#4&1a2b3c4d&0&00e0#{2accfe60-c130-11d2-b082-00a0c91efb8b}");
    ASSERT_NE(byInterface, INVALID_HANDLE_VALUE);
    auto r = MiniportRequest("CSMISAS", 20, 2080).send(byInterface);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.get(28, 1), 4u);
    CloseHandle(byInterface);
}

} // namespace

namespace {

TEST(CsmiHbaDescription, RefusesWhatItCannotBuildByItsPath) {
    struct Case {
        const char* storage;
        const char* message;
    } cases[] = {
        {R"({"adapters": [{"name": "h", "pci": {"vendor": "1000", "device": "0097"}, "service": "s",
             "csmi": {"driver": {"name": "d", "description": "d", "revision": [1, 2, 3, 4]},
                      "controller": {"serial": "x"}, "phys": [{"attached": "nobody"}]}}]})",
         "phy 0 of h is attached to \"nobody\""},
        {R"({"adapters": [{"name": "h", "pci": {"vendor": "1000", "device": "0097"}, "service": "s",
             "csmi": {"driver": {"name": "d", "description": "d", "revision": [1, 2, 3]}, "controller": {"serial": "x"}}}]})",
         "/storage/adapters/0/csmi/driver/revision: needs 4 numbers"},
        {R"({"adapters": [{"name": "h", "pci": {"vendor": "1000", "device": "0097"}, "service": "s",
             "devices": [{"name": "e", "address": "1", "kind": "expander", "phys": [], "identity": {}}]}]})",
         "/storage/adapters/0/devices/0/identity: unknown key"},
        {R"({"adapters": [{"name": "h", "pci": {"vendor": "1000", "device": "0097"}, "service": "s",
             "devices": [{"name": "t", "address": "1", "kind": "tape", "blocks": 8,
                          "identity": {"vendor": "v", "product": "p", "revision": "r", "serial": "s"}}]}]})",
         "/storage/adapters/0/devices/0/blocks: unknown key"},
        {R"({"adapters": [{"name": "h", "pci": {"vendor": "1000", "device": "0097"}, "service": "s",
             "devices": [{"name": "e", "address": "1", "kind": "enclosure"}]}]})",
         "/storage/adapters/0/devices/0/identity: is missing"},
        {R"({"adapters": [{"name": "h", "pci": {"vendor": "1000", "device": "0097"}, "service": "s",
             "devices": [{"name": "e", "address": "1", "kind": "cdrom"}]}]})",
         "/storage/adapters/0/devices/0/kind: \"cdrom\" is not a device kind"},
        {R"({"adapters": [{"name": "h", "pci": {"vendor": "1000", "device": "0097"}, "service": "s",
             "csmi": {"driver": {"name": "d", "description": "d", "revision": [1, 2, 3, 4]},
                      "controller": {"serial": "x"}, "claimedPhyCount": 256}}]})",
         "/storage/adapters/0/csmi/claimedPhyCount: 256 is out of range"},
        {R"({"adapters": [{"name": "h", "pci": {"vendor": "1000", "device": "0097"}, "service": "s",
             "devices": [{"name": "a", "address": "1", "kind": "expander", "phys": []},
                         {"name": "b", "address": "1", "kind": "expander", "phys": []}]}]})",
         "another device has its address"},
        {R"({"adapters": [{"name": "h", "pci": {"vendor": "1000", "device": "0097"}, "service": "s",
             "devices": [{"name": "a", "address": "1", "kind": "expander", "phys": []}]}]})",
         "has devices but no CSMI port or SIS controller"},
    };
    // Each description must fail to load with its message inside the error. Some messages name a
    // phy or a device rather than a path.
    for (const Case& c : cases) {
        // Built from the storage text alone; no fixture machine is involved.
        storagetest::DescribedMachine machine(c.storage);
        EXPECT_FALSE(machine.loaded()) << c.message;
        EXPECT_NE(machine.error().find(c.message), std::string::npos) << machine.error();
    }
}

} // namespace

namespace {

// A tape drive and an enclosure processor on the port's phys answer INQUIRY
// with their own peripheral types; a driver may claim more phys than the
// reply's 32 entries.
TEST(CsmiHbaDevices, TapesAndEnclosureProcessorsAnswerWithTheirTypes) {
    // The driver claims 40 phys while only two are described, so the count reported at byte 28
    // must come from claimedPhyCount.
    storagetest::DescribedMachine machine(R"({"adapters": [{
      "name": "h", "pci": {"vendor": "E0A2", "device": "0D10"}, "service": "LSI_SAS2", "objects": ["\\\\.\\Scsi6:"],
      "csmi": {"driver": {"name": "d", "description": "d", "revision": [1, 2, 3, 4]}, "controller": {"serial": "x"},
               "sasAddress": "500605B000000000", "claimedPhyCount": 40,
               "phys": [{"attached": "tape0"}, {"attached": "sep0"}]},
      "devices": [
        {"name": "tape0", "address": "5000C500000000E1", "kind": "tape",
         "identity": {"vendor": "SIMVEND", "product": "SIMTAPE", "revision": "T100", "serial": "T1"}},
        {"name": "sep0", "address": "500605B0000000FE", "kind": "enclosure",
         "identity": {"vendor": "SIMVEND", "product": "SIMSEP", "revision": "E100", "serial": "E1"}}]}]})");
    ASSERT_TRUE(machine.loaded()) << machine.error();
    const HANDLE node = storagetest::openDevice("\\\\.\\Scsi6:");
    ASSERT_NE(node, INVALID_HANDLE_VALUE);

    auto phys = MiniportRequest("CSMISAS", 20, 2080).send(node);
    ASSERT_TRUE(phys.ok);
    // 40 is reported, though the 2080-byte reply has room for only 32 entries.
    EXPECT_EQ(phys.get(28, 1), 40u);
    for (size_t phy : {0u, 1u}) {
        EXPECT_EQ(phys.get(32 + 64 * phy + 36, 1), 0x10u) << phy;  // an end device
        EXPECT_EQ(phys.get(32 + 64 * phy + 39, 1), 0x08u) << phy;  // SSP target
    }
    // Entries past the described phys read as zero.
    EXPECT_EQ(phys.get(32 + 64 * 2 + 36, 1), 0u) << "no third phy";

    // INQUIRY byte 0 is the peripheral device type: 0x01 for the tape, 0x0D for the enclosure.
    for (const auto& [phy, address, type] : {std::tuple{0, 0x5000C500000000E1ull, 0x01u},
                                              std::tuple{1, 0x500605B0000000FEull, 0x0Du}}) {
        auto r = ssp(static_cast<uint8_t>(phy), address, {0x12, 0, 0, 0, 36, 0}, 36).send(node);
        ASSERT_TRUE(r.ok);
        ASSERT_EQ(r.returnCode(), 0u);
        EXPECT_EQ(r.get(105, 1), 0u);
        EXPECT_EQ(r.get(kSspData, 1), type) << phy;
    }
    CloseHandle(node);
}

} // namespace

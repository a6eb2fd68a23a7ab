// SCSI requests to the drives of a SAS host bus adapter by CSMI SSP
// pass-through (protocol 3), the adapter's CSMI probes, and pausing and
// resuming background activity.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/storage_miniport_buffer.h"
#include "support/small_machines.h"
#include "transport_fixture.h"
#include "velk/system/ActivityPauses.h"
#include "velk/system/CSMITransport.h"
#include "velk/system/SCSITransport.h"

namespace {

using namespace systemtest;
using namespace Core::SysMod;
using Kind = sim::FaultAction::Kind;

// Builds the address of a drive behind the adapter node \\.\Scsi2:, with the protocol defaulting
// to "3" and the protocol address naming phy and SAS address, for example
// "CSMI:0:5000C500000000A1" for phy 0.
std::string drive(const std::string& protocolAddress, const std::string& protocol = "3") {
    return address(
        {{FieldNodePath, "\\\\.\\Scsi2:"}, {FieldProtocol, protocol}, {FieldProtocolAddress, protocolAddress}});
}

// Each test runs on a fresh kCsmiHba machine, and SetUp empties the request log so requests()
// returns only that test's traffic.
class CSMIHostBusAdapter : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(machine.loaded()) << machine.error();
        plat::test::requestLog().clear();
    }
    // Makes INQUIRY requests meet a fault of the given kind; its hardware-error sense carries
    // 0x44, which the check-condition test finds at sense byte 12.
    void fault(Kind kind) {
        sim::FaultAction action;
        action.kind = kind;
        action.sense = hardwareError(0x44);
        sim::FaultMatch match;
        match.command = "INQUIRY";
        inject(match, action);
    }

    // SetUp stops the test with the machine's own error text if this description failed to load.
    storagetest::DescribedMachine machine{storagemachines::kCsmiHba};
};

// Protocol 4 (a controller run by a PQI driver) names the drive by its
// 8-byte device address, on phy 0.
TEST_F(CSMIHostBusAdapter, ReachesEachDriveByPhyAndSASAddress) {
    struct Case {
        const char* protocol;
        const char* protocolAddress;
        const char* target;
        const char* product;
    };
    // Two phys reached over CSMI, and drive B reached again by protocol 4 with a "CISS:" address.
    // All three land on transport CSMISAS with target hba0/<SAS address>, and the product strings
    // keep INQUIRY's 16-character space padding.
    for (const Case c : {Case{"3", "CSMI:0:5000C500000000A1", "hba0/5000C500000000A1", "SIMSAS A        "},
                         Case{"3", "CSMI:1:5000C500000000B1", "hba0/5000C500000000B1", "SIMSAS B        "},
                         Case{"4", "CISS:5000C500000000B1", "hba0/5000C500000000B1", "SIMSAS B        "}}) {
        // Cleared for each case so the log holds exactly this case's single request.
        plat::test::requestLog().clear();
        // Asks for 512 bytes although the drive answers with only 36, so the returned count and
        // the request's length can be told apart.
        Inquiry inquiry(512);
        uint32_t moved = 0;
        // Streaming the protocol address tells which case failed.
        ASSERT_TRUE(SendSCSIRequest(drive(c.protocolAddress, c.protocol), inquiry.request, &moved))
            << c.protocolAddress;
        EXPECT_EQ(inquiry.request.bScsiStatus, 0);
        EXPECT_EQ(inquiry.request.i32LowLevelStatus, 0);
        EXPECT_EQ(inquiry.product(), c.product);
        // The drive moved 36 bytes: the count says so, the request keeps the
        // length it asked, and the rest is untouched.
        EXPECT_EQ(moved, 36u);
        EXPECT_EQ(inquiry.request.u32DataLength, 512u);
        // Byte 36, the first one past what the drive moved, still holds the 0xEE the buffer
        // started with.
        EXPECT_EQ(inquiry.data[36], 0xEE);
        const auto log = requests();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].transport, "CSMISAS");
        EXPECT_EQ(log[0].target, c.target);
        EXPECT_EQ(log[0].command, "INQUIRY");
        // The log shows the six CDB bytes exactly as built and the 512 bytes asked for, not the 36
        // moved.
        EXPECT_EQ(log[0].cdb, std::vector<uint8_t>(Inquiry::kCdb, Inquiry::kCdb + 6));
        EXPECT_EQ(log[0].transferLength, 512u);
    }
}

TEST_F(CSMIHostBusAdapter, ACheckConditionReturnsStatusAndTheSenseTheDriveSent) {
    fault(Kind::CheckCondition);
    Inquiry inquiry(512);
    // The call still returns true: the pass-through itself worked, and the check condition arrives
    // only through the SCSI status and the sense bytes.
    EXPECT_TRUE(SendSCSIRequest(drive("CSMI:0:5000C500000000A1"), inquiry.request));
    EXPECT_EQ(inquiry.request.bScsiStatus, 0x02);
    // 0x70 is fixed-format current sense; the sense key sits in the low nibble of byte 2 and the
    // additional sense code in byte 12.
    EXPECT_EQ(inquiry.sense[0], 0x70);
    EXPECT_EQ(inquiry.sense[2] & 0x0F, sim::scsi::kHardwareError);
    EXPECT_EQ(inquiry.sense[12], 0x44);
    // Byte 18 lies past the sense the drive sent, so it keeps its starting fill.
    EXPECT_EQ(inquiry.sense[18], 0xEE) << "no more than the response length";
}

TEST_F(CSMIHostBusAdapter, AnAddressThatNoDeviceAnswersReachesNoDrive) {
    Inquiry inquiry(512);
    // The result is not checked; the test only needs the request to go out once to the unanswered
    // target and leave the data untouched.
    SendSCSIRequest(drive("CSMI:0:5000C50000000099"), inquiry.request);
    ASSERT_EQ(requests().size(), 1u);
    EXPECT_EQ(requests()[0].target, "hba0/5000C50000000099");
    EXPECT_EQ(inquiry.data, std::vector<uint8_t>(512, 0xEE));
}

// Only the controller pass-through has a command status to give.
TEST_F(CSMIHostBusAdapter, AControllerCommandOverCSMIReportsCommandStatus0) {
    std::vector<uint8_t> data(64, 0xEE);
    Interface::SysMod::Command::BMICRequest request{};
    request.bOpcode = 0x11;
    request.pData = data.data();
    request.u32DataLength = static_cast<uint32_t>(data.size());
    // Preset to 0x55 so that a 0 afterwards shows the call wrote the status.
    request.wCommandStatus = 0x55;
    SendBMICRequest(drive("CISS:5000C500000000A1", "4"), request);
    EXPECT_EQ(request.wCommandStatus, 0);
    ASSERT_EQ(requests().size(), 1u);
    EXPECT_EQ(requests()[0].target, "hba0/5000C500000000A1");
    // The controller command goes to the drive's target as a CDB with 0x26 in byte 0.
    EXPECT_EQ(requests()[0].cdb[0], 0x26);
}

TEST_F(CSMIHostBusAdapter, ProbesReadTheDriverControllerAndStatus) {
    DeviceAddress fields;
    // An empty protocol address leaves only the adapter's node path and protocol, which is all the
    // probes need.
    ParseDeviceAddress(drive(""), fields);
    NodeHandle node;
    OpenNode(fields, false, node);
    RequestContext context(false);
    // Starts empty; each probe resizes it, to 204, 208 and 64 bytes in turn.
    RequestBuffer reply(0);

    ASSERT_TRUE(ProbeCSMIDriverInfo(context, node, reply));
    EXPECT_EQ(reply.size(), 204u);
    // Every reply starts with the 28-byte SRB_IO_CONTROL header, whose ReturnCode is the 32-bit
    // value at offset 20; the payload begins at offset 28.
    EXPECT_EQ(reply.get32(20), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(reply.data() + 28)), "simsas2");
    // Two 16-bit values after the driver name in the payload, pinned to what the simulated driver
    // reports.
    EXPECT_EQ(reply.get16(28 + 162), 2u);
    EXPECT_EQ(reply.get16(28 + 164), 51u);

    ASSERT_TRUE(ProbeCSMIControllerConfig(context, node, reply));
    EXPECT_EQ(reply.size(), 208u);
    EXPECT_EQ(reply.get32(20), 0u);

    ASSERT_TRUE(ProbeCSMIControllerStatus(context, node, reply));
    EXPECT_EQ(reply.size(), 64u);
    EXPECT_EQ(reply.get32(28), 1u) << "good";

    const auto log = requests();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].command, "CSMI GET DRIVER INFO");
    EXPECT_EQ(log[1].command, "CSMI GET CONTROLLER CONFIG");
    EXPECT_EQ(log[2].command, "CSMI GET CONTROLLER STATUS");
    // All three probes left the shared context with a zero low-level status.
    EXPECT_EQ(context.lowLevelStatus, 0u);
}

// A device's pauses the adapter took are counted until resumed; one the
// adapter refused is not.
TEST_F(CSMIHostBusAdapter, ThePausesTheAdapterTookAreCountedUntilResumed) {
    const std::string disk = drive("CSMI:0:5000C500000000A1");
    // Sums the counts of outstanding pauses on the CSMI route for this exact address, so pauses
    // held for other devices or routes are ignored.
    const auto held = [&] {
        unsigned count = 0;
        for (const OutstandingPause& pause : OutstandingPauses()) {
            count += pause.route == ActivityRoute::CSMI && pause.address == disk ? pause.count : 0;
        }
        return count;
    };
    // Counts are compared with this starting value rather than with zero.
    const unsigned before = held();
    // The first field chooses the action: 1 pauses and 0 resumes, as the flag test below also
    // shows.
    Interface::SysMod::Command::CSMIParameterBlock pause{1, {}};
    Interface::SysMod::Command::CSMIParameterBlock resume{0, {}};
    ASSERT_TRUE(SendCSMIRequest(disk, pause));
    // Pauses stack: two accepted pauses count 2 until a resume takes one off.
    ASSERT_TRUE(SendCSMIRequest(disk, pause));
    EXPECT_EQ(held(), before + 2);
    ASSERT_TRUE(SendCSMIRequest(disk, resume));
    EXPECT_EQ(held(), before + 1);

    // A non-zero return code from the adapter on PAUSE ACTIVITY makes that pause a refused one.
    sim::FaultAction refused;
    refused.kind = Kind::ReturnCode;
    refused.error = 1;
    sim::FaultMatch match;
    match.command = "CSMI PAUSE ACTIVITY";
    inject(match, refused);
    // Result ignored; what matters is that the refused pause adds nothing to the count.
    SendCSMIRequest(disk, pause);
    EXPECT_EQ(held(), before + 1);
    // One resume brings the count back to the start, because the refused pause left nothing to
    // undo.
    ASSERT_TRUE(SendCSMIRequest(disk, resume));
    EXPECT_EQ(held(), before);
}

TEST_F(CSMIHostBusAdapter, APauseFlagChoosesBetweenPauseAndResume) {
    Interface::SysMod::Command::CSMIParameterBlock pause{1, {}};
    Interface::SysMod::Command::CSMIParameterBlock resume{0, {}};
    EXPECT_TRUE(SendCSMIRequest(drive("CSMI:0:5000C500000000A1"), pause));
    EXPECT_TRUE(SendCSMIRequest(drive("CSMI:0:5000C500000000A1"), resume));
    // "CSMI:0:" has no SAS address and "SCSI:0:1:0" is no CSMI address; both fail before any
    // request, so the log holds only the first two.
    EXPECT_FALSE(SendCSMIRequest(drive("CSMI:0:"), pause));
    EXPECT_FALSE(SendCSMIRequest(drive("SCSI:0:1:0"), pause));
    const auto log = requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].command, "CSMI PAUSE ACTIVITY");
    EXPECT_EQ(log[1].command, "CSMI RESUME ACTIVITY");
}

} // namespace

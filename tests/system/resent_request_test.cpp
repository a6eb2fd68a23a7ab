// A SCSI request sent once more, as a retry loop sends it, after its first
// send failed or moved only part of its data, on each route of the sample
// machine: the second send carries the data length its command block names,
// a read as a write, whatever the first left behind; each send reports the
// bytes it moved apart from that length.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "example_machine.h"
#include "velk/system/Direction.h"
#include "velk/system/SCSITransport.h"

namespace {

using namespace systemtest;

struct Route {
    const char* name;
    std::string device;
    bool takesWrites;  // the SIS controller's own node takes no WRITE BUFFER
};

// Lets the test framework print a route by its name in failure messages.
void PrintTo(const Route& route, std::ostream* out) { *out << route.name; }

// A 36-byte INQUIRY (the drives' whole standard data), or a 512-byte WRITE
// BUFFER to the echo buffer.
struct Transfer {
    // The opcode selects the faulted send, logged is the command name the request log records, and
    // cdb is the block sent both times.
    const char* name;
    uint8_t opcode;
    const char* logged;
    uint32_t direction;
    std::vector<uint8_t> cdb;
};

const Transfer kRead{"read", 0x12, "INQUIRY", Core::SysMod::DirectionIn, {0x12, 0, 0, 0, 36, 0}};
// The parameter list length sits in bytes 6 to 8: 0x000200, 512 bytes.
const Transfer kWrite{"write", 0x3B, "WRITE BUFFER", Core::SysMod::DirectionOut,
                      {0x3B, 0x0A, 0, 0, 0, 0, 0x00, 0x02, 0x00, 0}};

// Must match the lengths in the two command blocks: 36 at INQUIRY byte 4, 512 in WRITE BUFFER
// bytes 6 to 8.
uint32_t namedLength(const Transfer& transfer) { return transfer.direction == Core::SysMod::DirectionIn ? 36 : 512; }

// The fault for the first send, and the prefix the log's fault text must start with.
struct FirstAnswer {
    const char* name;
    sim::FaultAction action;
    const char* logged;
};

class ResentRequests : public ExampleMachine, public ::testing::WithParamInterface<Route> {};

TEST_P(ResentRequests, TheSecondSendCarriesTheLengthItsCommandBlockNames) {
    const Route& route = GetParam();
    for (const Transfer& transfer : {kRead, kWrite}) {
        // Skips writes on routes whose node takes no WRITE BUFFER.
        if (!route.takesWrites && transfer.direction == Core::SysMod::DirectionOut) {
            continue;
        }
        for (const FirstAnswer& first : {FirstAnswer{"unit attention", unitAttention(), "check condition"},
                                         FirstAnswer{"cut by 24", shortAnswer(24), "short answer by 24"}}) {
            SCOPED_TRACE(std::string(transfer.name) + ", first send " + first.name);
            plat::test::faults().clear();
            plat::test::requestLog().clear();
            sim::FaultMatch match;
            match.opcode = transfer.opcode;
            // nth = 1 faults only the first send of this opcode, so the second send goes through
            // clean.
            match.nth = 1;
            inject(match, first.action);

            const uint32_t length = namedLength(transfer);
            std::vector<uint8_t> data(length, 0xA5);
            std::vector<uint8_t> sense(32);
            Interface::SysMod::Command::SCSIRequest request{};
            request.u32Direction = transfer.direction;
            request.u32Timeout = 30;
            request.pCdb = transfer.cdb.data();
            request.u8CdbLength = static_cast<uint8_t>(transfer.cdb.size());
            request.pData = data.data();
            request.u32DataLength = length;
            request.pSense = sense.data();
            request.u32SenseLength = static_cast<uint32_t>(sense.size());

            uint32_t moved = 0;
            // The result is ignored: a unit attention fails the send, while a cut succeeds with
            // fewer bytes moved.
            Core::SysMod::SendSCSIRequest(route.device, request, &moved);
            EXPECT_EQ(request.u32DataLength, length) << "the request keeps its length";
            if (first.action.kind == sim::FaultAction::Kind::ShortAnswer) {
                // For example, a read cut by 24 moves 36 - 24 = 12 bytes and a write 512 - 24 =
                // 488, while u32DataLength stays 36 or 512.
                EXPECT_EQ(moved, length - 24) << "the bytes moved are told apart";
            }
            // The first send may have left CHECK CONDITION here; the reset makes the check below
            // reflect only the second send.
            request.bScsiStatus = 0;
            // The same request object is sent again, as a retry loop would send it.
            EXPECT_TRUE(Core::SysMod::SendSCSIRequest(route.device, request, &moved));
            EXPECT_EQ(request.bScsiStatus, 0);
            EXPECT_EQ(moved, length);
            EXPECT_EQ(request.u32DataLength, length);

            std::vector<sim::RequestRecord> sends;
            // A route may log other commands; only those named like this transfer count.
            for (const sim::RequestRecord& r : requests()) {
                if (r.command == transfer.logged) {
                    sends.push_back(r);
                }
            }
            ASSERT_EQ(sends.size(), 2u);
            // rfind at position 0 tests that the fault text starts with the expected prefix.
            EXPECT_EQ(sends[0].fault.rfind(first.logged, 0), 0u) << sends[0].fault;
            EXPECT_EQ(sends[1].fault, "");
            EXPECT_EQ(sends[1].transferLength, length);
            EXPECT_EQ(sends[1].cdb, transfer.cdb);
            EXPECT_EQ(sends[1].scsiStatus, std::optional<uint8_t>(0));
            // Reads are counted in dataIn and writes in dataOut; either must equal the full
            // length.
            EXPECT_EQ(transfer.direction == Core::SysMod::DirectionIn ? sends[1].dataIn.length
                                                                      : sends[1].dataOut.length,
                      length);
        }
    }
}

// Each instance is named after its route; only SisNode skips writes.
INSTANTIATE_TEST_SUITE_P(SampleMachine, ResentRequests,
                         ::testing::Values(Route{"PlainScsi", example::sasDisk(), true},
                                           Route{"ControllerPassThrough", example::raidDrive(), true},
                                           Route{"SisNode", example::sisNode(), false},
                                           Route{"SisTunnel", example::sisDrive(), true},
                                           Route{"CsmiSsp", example::hbaDisk(), true},
                                           Route{"CsmiBehindPqi", example::pqiDrive(), true}),
                         [](const ::testing::TestParamInfo<Route>& info) { return std::string(info.param.name); });

}  // namespace

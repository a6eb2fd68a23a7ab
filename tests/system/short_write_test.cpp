// A download segment the device took only in part, on routes of the sample
// machine: the download ends there with a failure, as it does when the
// device refuses that segment, and no later segment is sent. The drives and
// enclosure processors notice the missing bytes themselves and refuse the
// segment; the controllers take a last segment of any length and end it
// well, and only the bytes the route reports moved (a data underrun on the
// controller pass-through, the byte count on the SIS controller's) tell that
// the data was not all written.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "example_machine.h"
#include "velk/commands/ControllerCommandTemplates.h"
#include "velk/commands/ControllerFlashTraits.h"
#include "velk/commands/FlashATAPhysicalDriveFirmware.h"
#include "velk/commands/FlashPhysicalDriveFirmware.h"
#include "velk/commands/FlashSESFirmware.h"
#include "velk/commands/SendCommandAndPublishStatus.h"
#include "velk/core/AttributeConstants.h"
#include "velk/system/ATARequest.h"
#include "velk/system/ATATransport.h"
#include "velk/system/ConcreteBMICDevice.h"
#include "velk/system/ConcreteSCSIDevice.h"

namespace {

using namespace systemtest;
using Kind = sim::FaultAction::Kind;

constexpr uint32_t kSegment = 4096;
constexpr uint32_t kImage = 6 * kSegment;
constexpr unsigned kFailingSegment = 2;
constexpr uint8_t kDownloadMicrocode = 0x92;

sim::FaultAction refusal() {
    sim::FaultAction action;
    action.kind = Kind::CheckCondition;
    action.sense.key = sim::scsi::kIllegalRequest;
    action.sense.asc = 0x26;  // INVALID FIELD IN PARAMETER LIST
    return action;
}

sim::FaultAction shortBy24() {
    sim::FaultAction action;
    action.kind = Kind::ShortAnswer;
    action.bytes = 24;
    return action;
}

// What a download came to: the library's verdict, the status it published,
// and how many of its segments reached the device.
struct Outcome {
    bool sent = false;
    std::string status;
    size_t segments = 0;
};

struct Route {
    const char* name;
    sim::FaultMatch segment;  // picks the download's segments
    std::string logged;       // their name in the request log
    // Sends the whole download; the status it publishes goes to `result`.
    std::function<bool(const std::vector<uint8_t>& image, Core::OperationReturn& result)> download;
};

void PrintTo(const Route& route, std::ostream* out) { *out << route.name; }

template <class Command, class Device>
bool publish(Command& command, Device& device, Core::OperationReturn& result) {
    return SendCommandAndPublishStatus(command, device, result) && result.IsSuccess();
}

sim::FaultMatch byOpcode(uint8_t opcode) {
    sim::FaultMatch match;
    match.opcode = opcode;
    return match;
}

sim::FaultMatch byAtaCommand() {
    sim::FaultMatch match;
    match.ataCommand = kDownloadMicrocode;
    return match;
}

// A download that one command sends in segments of 4096 bytes to a SCSI device.
using MakeCommand = std::function<std::unique_ptr<ScsiCommand>(const uint8_t* image)>;

Route segmentsTo(const char* name, sim::FaultMatch segment, const char* logged, std::string address,
                 MakeCommand make) {
    return {name, segment, logged,
            [address, make](const std::vector<uint8_t>& image, Core::OperationReturn& result) {
                ConcreteSCSIDevice device(address);
                const std::unique_ptr<ScsiCommand> command = make(image.data());
                return publish(*command, device, result);
            }};
}

// WRITE BUFFER mode 7.
Route writeBuffer(const char* name, std::string address) {
    return segmentsTo(name, byOpcode(0x3B), "WRITE BUFFER", std::move(address), [](const uint8_t* image) {
        return std::make_unique<FlashPhysicalDriveFirmware>(7, image, kImage, kSegment, 0);
    });
}

// DOWNLOAD MICROCODE subcommand 3 in ATA PASS-THROUGH(16).
Route downloadMicrocode(const char* name, std::string address) {
    return segmentsTo(name, byAtaCommand(), "ATA PASS-THROUGH(16)", std::move(address), [](const uint8_t* image) {
        return std::make_unique<FlashATAPhysicalDriveFirmware>(3, image, kImage, kSegment);
    });
}

// An enclosure processor's WRITE BUFFER mode 7.
Route enclosureChunks(const char* name, std::string address) {
    return segmentsTo(name, byOpcode(0x3B), "WRITE BUFFER", std::move(address), [](const uint8_t* image) {
        return std::make_unique<FlashSESFirmware>(7, image, kImage, kSegment, 0);
    });
}

// The controller's own firmware, collected by BMIC write 0xD2 in two
// segments: a whole one of 16384 bytes and a last, shorter one, which the
// controller takes at any length up to that. The download ends at the first
// segment that fails.
Route controllerSegments(const char* name, std::string address) {
    sim::FaultMatch match;
    match.command = "BMIC WRITE 0xD2";
    return {name, match, match.command,
            [address](const std::vector<uint8_t>& image, Core::OperationReturn& result) {
                constexpr uint32_t kWhole = 16384;
                const uint32_t lengths[] = {kWhole, kImage - kWhole};
                ConcreteBMICDevice controller(address, 32, 128);
                uint32_t offset = 0;
                for (uint32_t index = 1; index <= 2 && result.IsSuccess(); ++index) {
                    SetControllerCommand<CollectBufferTrait> segment(
                        Common::copy_ptr<CollectBufferTrait::Record>::FromBytes(image.data() + offset,
                                                                               lengths[index - 1]),
                        2 << 8 | index);
                    publish(segment, controller, result);
                    offset += lengths[index - 1];
                }
                return result.IsSuccess();
            }};
}

class ShortWrites : public ExampleMachine, public ::testing::WithParamInterface<Route> {
protected:
    Outcome downloadWith(const sim::FaultAction& fault) {
        plat::test::faults().clear();
        plat::test::requestLog().clear();
        const Route& route = GetParam();
        sim::FaultMatch match = route.segment;
        match.nth = kFailingSegment;
        inject(match, fault);

        const std::vector<uint8_t> image(kImage, 0x5A);
        Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
        Outcome outcome;
        outcome.sent = route.download(image, result);
        outcome.status = result.GetAttributeText(ATTR_NAME_STATUS);
        for (const sim::RequestRecord& r : requests()) {
            outcome.segments += r.command == route.logged ? 1 : 0;
        }
        return outcome;
    }
};

TEST_P(ShortWrites, ASegmentTakenShortEndsTheDownloadAsARefusedOneDoes) {
    const Outcome refused = downloadWith(refusal());
    const Outcome cut = downloadWith(shortBy24());
    EXPECT_FALSE(refused.sent);
    EXPECT_FALSE(cut.sent);
    EXPECT_EQ(refused.segments, kFailingSegment);
    EXPECT_EQ(cut.segments, kFailingSegment);
    EXPECT_NE(cut.status, ATTR_VALUE_STATUS_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(
    SampleMachine, ShortWrites,
    ::testing::Values(writeBuffer("ControllerPassThrough", example::raidDrive()),
                      writeBuffer("CsmiSsp", example::hbaDisk()),
                      downloadMicrocode("SatOnTheCsmiPort", example::on("\\\\.\\Scsi2:", "3", "CSMI:4:5000C500000000E2")),
                      enclosureChunks("EnclosureBehindTheController",
                                      example::on("\\\\.\\Scsi1:", "0", "CISS:0000000000000301",
                                                  example::kRaidController)),
                      controllerSegments("ControllerDownload", example::raidController()),
                      controllerSegments("SisControllerDownload", example::sisNode())),
    [](const ::testing::TestParamInfo<Route>& info) { return std::string(info.param.name); });

}  // namespace

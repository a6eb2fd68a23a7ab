// A download segment the device took only in part, on routes of the sample
// machine: the download ends there with a failure, as it does when the
// device refuses that segment, and no later segment is sent. The drives and
// enclosure processors notice the missing bytes themselves and refuse the
// segment; the controllers take a last segment of any length and end it
// well, and only the bytes the route reports moved (a data underrun on the
// controller pass-through, the byte count on the SIS controller's) tell that
// the data was not all written. A device behind a port driver that reports
// the underrun with GOOD status takes the segment (the fault's `unnoticed`):
// there the library's own count of the bytes moved is all that stops the
// download, also where an ATA command's CHECK CONDITION carries its registers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "controller/described_controller.h"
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
#include "velk/system/Direction.h"
#include "velk/system/SCSITransport.h"
#include "velk/system/ShortWrite.h"

#include <nlohmann/json.hpp>

namespace {

using namespace systemtest;
using Kind = sim::FaultAction::Kind;

// Segments well inside the devices' images, which they take in any content
// until the image's length.
constexpr uint32_t kSegment = 1024;
constexpr uint32_t kImage = 24 * kSegment;
constexpr unsigned kFailingSegment = 2;
constexpr uint8_t kDownloadMicrocode = 0x92;

sim::FaultAction refusal() {
    sim::FaultAction action;
    action.kind = Kind::CheckCondition;
    action.sense.key = sim::scsi::kIllegalRequest;
    action.sense.asc = 0x26;  // INVALID FIELD IN PARAMETER LIST
    return action;
}

sim::FaultAction shortBy24(bool unnoticed = false) {
    sim::FaultAction action;
    action.kind = Kind::ShortAnswer;
    action.bytes = 24;
    action.unnoticed = unnoticed;
    return action;
}

// What a download came to: the library's verdict, the status it published,
// and how many of its segments reached the device.
struct Outcome {
    bool sent = false;
    std::string status;
    size_t segments = 0;
    std::string fault;  // as the request log has it on the segment it hit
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

// The drive package's plain ATA disk, by ATA pass-through directly.
std::string plainAtaDisk() {
    using namespace Core::SysMod;
    return address({{FieldNodePath, "\\\\.\\PhysicalDrive11"}, {FieldProtocol, "5"}, {FieldBusType, "ATA"}});
}

// DOWNLOAD MICROCODE subcommand 3 as ATA requests, one a segment, up to the
// first that fails: an ATA command wrapped in ATA PASS-THROUGH(16) asks for
// a CHECK CONDITION carrying its registers, a plain ATA disk's goes by ATA
// pass-through directly.
Route ataRequests(const char* name, std::string address, const char* logged) {
    return {name, byAtaCommand(), logged,
            [address](const std::vector<uint8_t>& image, Core::OperationReturn& result) {
                for (uint32_t offset = 0; offset < kImage; offset += kSegment) {
                    constexpr uint32_t blocks = kSegment / 512;
                    const uint32_t at = offset / 512;
                    Interface::SysMod::Command::ATARequest request{};
                    request.u32Direction = Core::SysMod::DirectionOut;
                    request.u32Timeout = 30;
                    request.currentTaskFile.bFeature = 0x03;
                    request.currentTaskFile.bCount = static_cast<uint8_t>(blocks);
                    request.currentTaskFile.bLbaLow = static_cast<uint8_t>(blocks >> 8);
                    request.currentTaskFile.bLbaMid = static_cast<uint8_t>(at);
                    request.currentTaskFile.bLbaHigh = static_cast<uint8_t>(at >> 8);
                    request.currentTaskFile.bDevice = 0x40;
                    request.currentTaskFile.bCommand = kDownloadMicrocode;
                    request.pData = const_cast<uint8_t*>(image.data() + offset);
                    request.u32DataLength = kSegment;
                    if (!Core::SysMod::SendATARequest(address, request)) {
                        result = Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
                        return false;
                    }
                }
                return true;
            }};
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

// An 8192-byte image, taken by the devices the sample gives none: the plain
// SCSI disk, the SIS controller's drive and the RAID controller's SATA drive.
const char* const kTakers[] = {"sas1disk0", "sis0disk0", "ctrl0bay1"};

// Loads the sample machine with those devices taking firmware, without the
// sample's own fault (ata1's first DOWNLOAD MICROCODE answered with DRQ still
// set): the cases inject theirs.
bool loadWithTakers(std::string* error) {
    const std::filesystem::path image =
        describedtest::SourceRoot() / "examples" / "package" / "746469736B0069585153494D30363030007641323030.fw";
    const auto give = [&](nlohmann::ordered_json& devices) {
        for (auto& device : devices) {
            if (std::find(std::begin(kTakers), std::end(kTakers), device["name"]) != std::end(kTakers)) {
                device["firmwareImages"] = {{{"file", image.string()}, {"revision", "Z900"}}};
            }
        }
    };
    return describedtest::LoadSampleWithKeys(
        {}, describedtest::ScratchDescription("short_writes"), error, [&](nlohmann::ordered_json& description) {
            description["storage"].erase("faults");
            for (auto& adapter : description["storage"]["adapters"]) {
                for (const char* list : {"targets", "devices"}) {
                    if (adapter.contains(list)) give(adapter[list]);
                }
                if (adapter.contains("ciss")) give(adapter["ciss"]["physical"]);
            }
        });
}

using DownloadsMachine = LoadedMachine<loadWithTakers>;

class ShortWrites : public DownloadsMachine, public ::testing::WithParamInterface<Route> {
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
            if (r.command == route.logged && !r.fault.empty()) {
                outcome.fault = r.fault;
            }
        }
        return outcome;
    }
};

TEST_P(ShortWrites, ASegmentTakenShortEndsTheDownloadAsARefusedOneDoes) {
    const Outcome refused = downloadWith(refusal());
    EXPECT_FALSE(refused.sent);
    EXPECT_EQ(refused.segments, kFailingSegment);
    for (const bool unnoticed : {false, true}) {
        SCOPED_TRACE(unnoticed ? "unnoticed" : "refused by the device");
        const Outcome cut = downloadWith(shortBy24(unnoticed));
        ASSERT_EQ(cut.fault, unnoticed ? "short answer by 24, unnoticed" : "short answer by 24");
        EXPECT_FALSE(cut.sent);
        EXPECT_EQ(cut.segments, kFailingSegment);
        EXPECT_NE(cut.status, ATTR_VALUE_STATUS_SUCCESS);
    }
}

// A write the CSMI port or the SIS controller took short, sent again as a
// retry loop sends it: the second carries the whole data its command block
// names, which the device takes.
TEST_F(DownloadsMachine, ARequestSentAgainAfterAShortWriteCarriesItsWholeData) {
    for (const std::string& device : {example::hbaDisk(), example::sisDrive()}) {
        SCOPED_TRACE(device);
        plat::test::faults().clear();
        plat::test::requestLog().clear();
        sim::FaultMatch first = byOpcode(0x3B);
        first.nth = 1;
        inject(first, shortBy24(true));

        std::vector<uint8_t> data(512, 0xA5);
        uint8_t cdb[10] = {0x3B, 0x0A, 0, 0, 0, 0, 0x00, 0x02, 0x00, 0};  // the echo buffer, 512 bytes
        Interface::SysMod::Command::SCSIRequest request{};
        request.u32Direction = Core::SysMod::DirectionOut;
        request.u32Timeout = 30;
        request.pCdb = cdb;
        request.u8CdbLength = sizeof cdb;
        request.pData = data.data();
        request.u32DataLength = static_cast<uint32_t>(data.size());
        Core::SysMod::SendSCSIRequest(device, request);
        EXPECT_TRUE(Core::SysMod::IsShortWrite(request));
        EXPECT_TRUE(Core::SysMod::SendSCSIRequest(device, request));
        EXPECT_FALSE(Core::SysMod::IsShortWrite(request));

        const std::vector<sim::RequestRecord> log = requests();
        std::vector<sim::RequestRecord> writes;
        std::copy_if(log.begin(), log.end(), std::back_inserter(writes),
                     [](const sim::RequestRecord& r) { return r.command == "WRITE BUFFER"; });
        ASSERT_EQ(writes.size(), 2u);
        EXPECT_EQ(writes[0].fault, "short answer by 24, unnoticed");
        EXPECT_EQ(writes[0].dataOut.length, 512u - 24u);
        EXPECT_EQ(writes[1].dataOut.length, 512u);
        EXPECT_EQ(writes[1].scsiStatus, std::optional<uint8_t>(0));
    }
}

INSTANTIATE_TEST_SUITE_P(
    SampleMachine, ShortWrites,
    ::testing::Values(writeBuffer("ControllerPassThrough", example::raidDrive()),
                      writeBuffer("CsmiSsp", example::hbaDisk()),
                      writeBuffer("PlainScsi", example::on("\\\\.\\Scsi8:", "5", "SCSI:0:2:0")),
                      writeBuffer("SisTunnel", example::sisDrive()),
                      downloadMicrocode("SatOnTheCsmiPort", example::on("\\\\.\\Scsi2:", "3", "CSMI:4:5000C500000000E2")),
                      ataRequests("AtaRequestsOnTheCsmiPort", example::on("\\\\.\\Scsi2:", "3", "CSMI:4:5000C500000000E2"),
                                  "ATA PASS-THROUGH(16)"),
                      ataRequests("AtaRequestsBehindTheController",
                                  example::on("\\\\.\\Scsi1:", "0", "CISS:0000000000000101", example::kRaidController),
                                  "ATA PASS-THROUGH(16)"),
                      ataRequests("AtaRequestsDirect", plainAtaDisk(), "DOWNLOAD MICROCODE"),
                      enclosureChunks("EnclosureBehindTheController",
                                      example::on("\\\\.\\Scsi1:", "0", "CISS:0000000000000301",
                                                  example::kRaidController)),
                      enclosureChunks("EnclosureOnTheCsmiPort", example::on("\\\\.\\Scsi2:", "3", "CSMI:1:500605B0000000FE")),
                      controllerSegments("ControllerDownload", example::raidController()),
                      controllerSegments("SisControllerDownload", example::sisNode())),
    [](const ::testing::TestParamInfo<Route>& info) { return std::string(info.param.name); });

}  // namespace

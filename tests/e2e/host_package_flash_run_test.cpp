// The host package on the example machine, through the host, the storage
// bridge and the real transports: both array controllers take the
// controller image twice and keep it for the next reboot, the enclosure
// processors behind ctrl0, ctrl1 and the CSMI adapter hba0 take the
// enclosure image without being reset, the controller whose CPLD is older
// than the package's has the auxiliary power cycle requested, ctrl0's
// boot-strap downshift bytes are brought in line with the drives it serves,
// and no adapter is flashed.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "host_package_run.h"

namespace {

using e2etest::count;
using e2etest::HostPackageRun;

constexpr size_t kSegment = 16384;     // what one controller collect carries
constexpr size_t kProcessorPiece = 4096;  // what one enclosure WRITE BUFFER carries
constexpr int kDownloadMode = 14;
constexpr int kActivateMode = 15;
constexpr const char* kBootStrapRead = "BMIC READ 0x42";
constexpr const char* kBootStrapWrite = "BMIC WRITE 0x42";

TEST_F(HostPackageRun, ControllersAndEnclosureProcessorsAreFlashedForTheNextReboot)
{
    const auto [output, exitCode] = runHost({"/verbose_log"});
    EXPECT_EQ(exitCode, 2) << output;
    EXPECT_NE(output.find("Host status: 2\n"), std::string::npos) << output;
    const size_t summary = output.find("============ Summary ============\n");
    ASSERT_NE(summary, std::string::npos) << output;
    EXPECT_NE(output.find("Exit Status: 2\nDeferred flashes will be performed on next system reboot\n"
                          "A reboot is required to complete update.\n",
                          summary),
              std::string::npos)
        << output;

    // Every device of the package reports its deferred update in the
    // component log.
    const std::map<std::string, int> deferred = {{e2etest::kCtrl0, 21},
                                                 {e2etest::kCtrl0Processor, 21},
                                                 {e2etest::kCtrl1, 21},
                                                 {e2etest::kCtrl1Processor, 21},
                                                 {e2etest::kHba0Processor, 21}};
    EXPECT_EQ(e2etest::flashStatuses(e2etest::readText(logFolder() / "brlsetup.log")), deferred);

    const std::vector<e2etest::Request> log = requests();
    // Each controller collected the whole image twice, segment by segment,
    // and took each collection as its pending image.
    const std::vector<e2etest::Piece> once = e2etest::pieces(image(e2etest::kControllerImage), kSegment);
    std::vector<e2etest::Piece> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    for (const std::string& controller : e2etest::kControllers) {
        SCOPED_TRACE(controller);
        EXPECT_EQ(e2etest::received(log, controller, e2etest::kCollect), twice);
        EXPECT_EQ(e2etest::received(log, controller, e2etest::kFlash).size(), 2u);
        EXPECT_EQ(e2etest::pauseDepth(log, controller), 0u);
    }
    // Each enclosure processor took the image in pieces, not activated.
    const auto pieces = e2etest::pieces(image(e2etest::kProcessorImage), kProcessorPiece);
    for (const std::string& processor : e2etest::kProcessors) {
        SCOPED_TRACE(processor);
        EXPECT_EQ(e2etest::received(log, processor, e2etest::kWriteBuffer, kDownloadMode), pieces);
        EXPECT_TRUE(e2etest::received(log, processor, e2etest::kWriteBuffer, kActivateMode).empty());
    }
    // Downloads go to the processors only; the adapters take none.
    for (const e2etest::Request& request : log) {
        if (request.command == e2etest::kWriteBuffer) {
            EXPECT_NE(std::find(e2etest::kProcessors.begin(), e2etest::kProcessors.end(), request.target),
                      e2etest::kProcessors.end())
                << request.target;
        }
    }
    // ctrl0's CPLD is older than the package's: the power cycle was asked.
    size_t powerCycles = 0;
    for (const e2etest::Request& request : log) {
        powerCycles += request.command == "BrlCiSend" && request.succeeded ? 1 : 0;
    }
    EXPECT_EQ(powerCycles, 1u);
    const std::string engineering = engineeringLog();
    EXPECT_NE(engineering.find("Controller 0101E0B1 CPLD revision: '1' Available CPLD Revision: '2'"),
              std::string::npos)
        << engineering;
    EXPECT_NE(engineering.find("Controller 0111E0B1 CPLD revision: '2' Available CPLD Revision: '2'"),
              std::string::npos)
        << engineering;
    EXPECT_EQ(count(engineering, "AUX Power Cycle is required."), 1u) << engineering;

    // ctrl0 (cache OK, a subsystem whose downshift bytes are kept) has its
    // boot-strap area read after its flash; serving nine drives it no longer
    // qualifies, so the downshift its area held (2, check byte 0xFE) is
    // cleared: 0 at 2045, then 0 at 2046. ctrl1 is not such a controller.
    const std::map<std::string, std::vector<std::pair<std::string, unsigned>>> bootStrap = {
        {e2etest::kControllers[0], {{kBootStrapRead, 0}, {kBootStrapWrite, 2045}, {kBootStrapWrite, 2046}}},
        {e2etest::kControllers[1], {}}};
    for (const auto& [controller, expected] : bootStrap) {
        std::vector<std::pair<std::string, unsigned>> sent;  // (command, offset)
        for (const e2etest::Request& request : log) {
            if (request.target == controller &&
                (request.command == kBootStrapRead || request.command == kBootStrapWrite)) {
                EXPECT_TRUE(request.succeeded) << request.command;
                sent.emplace_back(request.command, request.cdb.at(2) | request.cdb.at(3) << 8);
            }
        }
        EXPECT_EQ(sent, expected) << controller;
    }
    EXPECT_EQ(e2etest::received(log, e2etest::kControllers[0], kBootStrapWrite),
              e2etest::pieces(std::vector<uint8_t>{0x00, 0x00}, 1));
    EXPECT_NE(engineering.find("BootStrap values: DOWNSHIFT_BIT [7fd]:2 CHECKSUM_DOWNSHIFT_BIT [7fe]:fe"),
              std::string::npos)
        << engineering;
    EXPECT_NE(engineering.find("Number of SSDs: 2 Drives: 9 SEPs: 1"), std::string::npos) << engineering;
    EXPECT_NE(engineering.find("1: New BootStrap values: DOWNSHIFT_BIT_VALUE:0 CHECKSUM_DOWNSHIFT_BIT_VALUE:0"),
              std::string::npos)
        << engineering;
}

} // namespace

// What each download command names in the command log and the command
// blocks the drive receives: the labels with their modes in hexadecimal, the
// WRITE BUFFER and ATA PASS-THROUGH(16) blocks byte for byte, through the
// array controller (framework commands), a host bus adapter (library
// requests) and to the ATA disk that takes ATA commands directly.

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "download_machine.h"

namespace {

using namespace downloadtest;
using Bytes = std::vector<uint8_t>;

class DownloadLabels : public DownloadMachine {
protected:
    // "<label> request" or "<label> command", "direct" before an ATA
    // request, from each line that starts a send.
    std::vector<std::string> Sends()
    {
        static const std::regex sending("Sending (direct )?(.*) to device ");
        std::vector<std::string> sends;
        const std::string log = commandLog_.text();
        for (std::sregex_iterator it(log.begin(), log.end(), sending), end; it != end; ++it) {
            sends.push_back((*it)[1].str() + (*it)[2].str());
        }
        return sends;
    }

    static std::vector<Bytes> Blocks()
    {
        std::vector<Bytes> blocks;
        for (const sim::RequestRecord& record : plat::test::requestLog().entries()) blocks.push_back(record.cdb);
        return blocks;
    }
};

TEST_F(DownloadLabels, EachCommandNamesItsModeAndSendsItsBlocks)
{
    uint8_t read[1024] = {};
    struct Case {
        const char* name;
        std::function<void(hal::StorageApiVelk&)> call;
        std::vector<std::string> sends;
        std::vector<Bytes> blocks;
    };
    BeatLog beats;
    const Case cases[] = {
        {"deferred WRITE BUFFER activated through the array controller",
         [&](hal::StorageApiVelk& bridge) {
             bridge.SCSI_WriteBuffer(kCtrl0Sas, kSasImage.data(), static_cast<uint32_t>(kSasImage.size()), 0x0E, 0,
                                     true, beats);
         },
         {"SCSI Write Buffer mode 0xE command", "SCSI Write Buffer mode 0xE command",
          "SCSI Write Buffer mode 0xE command", "SCSI Write Buffer mode 0xF command"},
         {{0x3B, 0x0E, 0, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0},
          {0x3B, 0x0E, 0, 0x00, 0x80, 0x00, 0x00, 0x80, 0x00, 0},
          {0x3B, 0x0E, 0, 0x01, 0x00, 0x00, 0x00, 0x11, 0x70, 0},
          {0x3B, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0}}},
        {"WRITE BUFFER with mode-specific bits through the host bus adapter",
         [&](hal::StorageApiVelk& bridge) { bridge.SCSI_WriteBuffer(kHbaSas, kSasImage.data(), 512, 0x0D, 5, false, beats); },
         {"SCSI Write Buffer mode 0xD request"},
         {{0x3B, 0xAD, 0, 0, 0, 0, 0, 0x02, 0, 0}}},
        {"READ BUFFER of the descriptor",
         [&](hal::StorageApiVelk& bridge) {
             uint32_t size = 4;
             bridge.SCSI_ReadBuffer(kGenericSas, 0x03, read, size);
         },
         {"SCSI Read Buffer mode 0x3 request"},
         {{0x3C, 0x03, 0, 0, 0, 0, 0, 0, 0x04, 0}}},
        {"DOWNLOAD MICROCODE activated through the array controller",
         [&](hal::StorageApiVelk& bridge) {
             bridge.ATA_DownloadMicrocode(kCtrl0Sata, kAtaImage.data(), static_cast<uint32_t>(kAtaImage.size()), 0x0E,
                                          true, beats);
         },
         {"ATA Download Microcode mode 0xE command", "ATA Download Microcode mode 0xE command",
          "ATA Download Microcode mode 0xF command"},
         {{0x85, 0x0A, 0x06, 0, 0x0E, 0, 0x40, 0, 0, 0, 0x00, 0, 0, 0, 0x92, 0},
          {0x85, 0x0A, 0x06, 0, 0x0E, 0, 0x40, 0, 0, 0, 0x40, 0, 0, 0, 0x92, 0},
          {0x85, 0x06, 0x04, 0, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x92, 0}}},
        {"DOWNLOAD MICROCODE through the host bus adapter",
         [&](hal::StorageApiVelk& bridge) { bridge.ATA_DownloadMicrocode(kHbaSata, kAtaImage.data(), 65536, 0x07, true, beats); },
         {"ATA Download Microcode mode 0x7 request"},
         {{0x85, 0x0A, 0x06, 0, 0x07, 0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0x92, 0}}},
        {"DOWNLOAD MICROCODE as ATA requests",
         [&](hal::StorageApiVelk& bridge) { bridge.ATA_DownloadMicrocode(kDirectAta, kAtaImage.data(), 33280, 0x03, true, beats); },
         {"direct ATA Download Microcode mode 0x3 request", "direct ATA Download Microcode mode 0x3 request"},
         {{0x03, 0x40, 0, 0, 0, 0, 0x92, 0}, {0x03, 0x01, 0, 0x40, 0, 0, 0x92, 0}}},
        {"DEVICE RESET through the array controller",
         [&](hal::StorageApiVelk& bridge) { bridge.ATA_DeviceReset(kCtrl0Sata); },
         {"ATA Device Reset command"},
         {{0x85, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x08, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        commandLog_.clear();
        plat::test::requestLog().clear();
        c.call(Bridge());
        EXPECT_EQ(Sends(), c.sends);
        EXPECT_EQ(Blocks(), c.blocks);
    }
}

}  // namespace

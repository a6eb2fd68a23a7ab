// The bridge's ATA DOWNLOAD MICROCODE of a whole image in one command
// (subcommand 7) on the three ATA routes: ATA PASS-THROUGH(16) through the
// array controller and through the CSMI port, and a task file to the ATA disk
// that takes ATA commands directly. The command states its 16-bit block count
// in the count register (bits 7:0) and in LBA (7:0) (bits 15:8), so an image
// whose block count is a multiple of 256 goes too; an image of more blocks
// than 16 bits hold is refused before anything is sent.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "download_machine.h"
#include "os_common/hal/command/cdbInterface.h"

namespace {

using namespace downloadtest;

constexpr uint32_t kBlockCounts[] = {128, 255, 256, 300, 512};
constexpr uint8_t kWholeImage = 0x07;

class WholeImageDownload : public DownloadMachine, public ::testing::WithParamInterface<Drive> {
protected:
    // An image of each size, each activated as a revision of its own.
    std::vector<Firmware> AtaFirmware() const override
    {
        std::vector<Firmware> images;
        for (uint32_t blocks : kBlockCounts) {
            images.push_back({Image(blocks * 512, static_cast<uint8_t>(images.size() + 3)),
                              "W" + std::to_string(blocks)});
        }
        return images;
    }

    bool Direct() const { return GetParam().id == std::string(kDirectAta); }
};

// The DOWNLOAD MICROCODE requests the drive received: task files of the ATA
// disk, ATA PASS-THROUGH(16) command blocks of the others.
std::vector<sim::RequestRecord> Downloads()
{
    std::vector<sim::RequestRecord> downloads;
    for (const sim::RequestRecord& record : plat::test::requestLog().entries()) {
        const std::vector<uint8_t>& c = record.cdb;
        if (record.command == "DOWNLOAD MICROCODE" || (c.size() == 16 && c[0] == 0x85 && c[14] == 0x92)) {
            downloads.push_back(record);
        }
    }
    return downloads;
}

TEST_P(WholeImageDownload, StatesTheBlockCountInCountAndLbaLowAndTheDriveRunsTheImage)
{
    for (const Firmware& image : AtaFirmware()) {
        const auto blocks = static_cast<uint32_t>(image.bytes.size() / 512);
        SCOPED_TRACE(blocks);
        plat::test::requestLog().clear();
        BeatLog beats;
        EXPECT_TRUE(Bridge().ATA_DownloadMicrocode(GetParam().id, image.bytes.data(),
                                                   static_cast<uint32_t>(image.bytes.size()), kWholeImage, true,
                                                   beats));
        const std::vector<sim::RequestRecord> sent = Downloads();
        ASSERT_EQ(sent.size(), 1u);
        // Count and LBA (7:0): task-file bytes 1 and 2, command-block bytes 6 and 8.
        const std::vector<uint8_t>& c = sent[0].cdb;
        EXPECT_EQ(Direct() ? c.at(1) : c.at(6), blocks & 0xFF);
        EXPECT_EQ(Direct() ? c.at(2) : c.at(8), blocks >> 8);
        EXPECT_EQ(sent[0].dataOut.length, image.bytes.size());
        EXPECT_EQ(AtaRevision(GetParam().id), image.revision);
    }
}

TEST_P(WholeImageDownload, AnImageOfMoreBlocksThanTheCommandStatesIsRefusedBeforeSending)
{
    const std::string before = AtaRevision(GetParam().id);
    plat::test::requestLog().clear();
    const std::vector<uint8_t> image(0x10000 * 512);
    BeatLog beats;
    try {
        Bridge().ATA_DownloadMicrocode(GetParam().id, image.data(), static_cast<uint32_t>(image.size()), kWholeImage,
                                       true, beats);
        ADD_FAILURE() << "an image of 65536 blocks was taken";
    } catch (const hal::CDBInterface::InvalidCDBParametersException& e) {
        EXPECT_EQ(e.details(), "Block count for mode 0x7 must fit into 16 bits") << e.what();
    }
    EXPECT_TRUE(plat::test::requestLog().entries().empty());
    EXPECT_EQ(AtaRevision(GetParam().id), before);
}

INSTANTIATE_TEST_SUITE_P(AtaDrives, WholeImageDownload, ::testing::ValuesIn(kAtaDrives), DriveName);

}  // namespace

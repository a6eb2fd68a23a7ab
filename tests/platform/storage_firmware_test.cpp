// Firmware downloads to the simulated SCSI disk by WRITE BUFFER: segments
// assembled by offset, immediate and deferred activation, and the downloads
// it refuses.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "storage_fixture.h"
#include "support/reply_decoder.h"

namespace {

using storagetest::send;

constexpr UCHAR kGood = 0x00;
constexpr UCHAR kCheckCondition = 0x02;

std::vector<uint8_t> pattern(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7 + seed + (i >> 8));
    }
    return bytes;
}

std::vector<uint8_t> writeBufferCdb(uint8_t mode, uint32_t offset, uint32_t length, uint8_t bufferId = 0) {
    return storagetest::bufferCdb(0x3B, mode, offset, length, bufferId);
}

class Firmware : public storagetest::OneDisk {
protected:
    sim::ScsiDiskSettings settings() override {
        auto s = storagetest::diskSettings();
        s.images = {sim::FirmwareImage::of(image, "B200"), sim::FirmwareImage::of(small, "B300")};
        return s;
    }

    storagetest::Exchange write(uint8_t mode, uint32_t offset, std::vector<uint8_t> data) {
        const auto length = static_cast<uint32_t>(data.size());
        return send(drive, writeBufferCdb(mode, offset, length), 0, std::move(data));
    }
    // Sends the image in segments of at most 32768 bytes, as the component does.
    void download(uint8_t mode, const std::vector<uint8_t>& bytes) {
        for (size_t offset = 0; offset < bytes.size(); offset += 32768) {
            const size_t end = std::min(bytes.size(), offset + 32768);
            const auto r = write(mode, static_cast<uint32_t>(offset),
                                 std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                                                      bytes.begin() + static_cast<std::ptrdiff_t>(end)));
            ASSERT_TRUE(r.ok);
            ASSERT_EQ(r.record.ScsiStatus, kGood) << "segment at " << offset;
        }
    }
    std::string reportedRevision() {
        const auto r = send(drive, {0x12, 0, 0, 0, 36, 0}, 36);
        const auto decoded = testsupport::decodeReply("sg_inq", {"--inhex={}", "--raw"}, r.data);
        const std::string key = "Product revision level: ";
        const auto at = decoded.out.find(key);
        return at == std::string::npos ? decoded.out : decoded.out.substr(at + key.size(), 4);
    }

    const std::vector<uint8_t> image = pattern(70000, 1);
    const std::vector<uint8_t> small = pattern(4096, 2);
};

TEST_F(Firmware, ADownloadWithOffsetsActivatesWithItsLastSegment) {
    EXPECT_EQ(reportedRevision(), "A100");
    const std::vector<uint8_t> head(image.begin(), image.begin() + 65536);
    download(0x07, head);
    EXPECT_EQ(reportedRevision(), "A100");  // two of three segments
    const auto last = write(0x07, 65536, std::vector<uint8_t>(image.begin() + 65536, image.end()));
    ASSERT_EQ(last.record.ScsiStatus, kGood);
    EXPECT_EQ(reportedRevision(), "B200");
    EXPECT_EQ(disk->savedImage(), image);
}

TEST_F(Firmware, ADeferredDownloadWaitsForModeFifteenOrAReset) {
    download(0x0E, image);
    EXPECT_EQ(reportedRevision(), "A100");
    EXPECT_EQ(disk->deferredRevision(), "B200");
    EXPECT_EQ(write(0x0F, 0, {}).record.ScsiStatus, kGood);
    EXPECT_EQ(reportedRevision(), "B200");
    EXPECT_EQ(disk->deferredRevision(), std::nullopt);

    download(0x0E, small);
    disk->reset();
    EXPECT_EQ(reportedRevision(), "B300");
    EXPECT_EQ(send(drive, {0x00, 0, 0, 0, 0, 0}, 0).record.ScsiStatus, kCheckCondition);  // the reset's attention
    EXPECT_EQ(disk->savedImage(), small);
}

TEST_F(Firmware, ModeFiveTakesAWholeImageInOneCommand) {
    ASSERT_EQ(write(0x05, 0, small).record.ScsiStatus, kGood);
    EXPECT_EQ(reportedRevision(), "B300");
}

TEST_F(Firmware, RefusesADownloadThatDoesNotAddUp) {
    const std::vector<uint8_t> first(image.begin(), image.begin() + 32768);
    std::vector<uint8_t> corrupt = image;
    corrupt[40000] ^= 0xFF;
    struct Case {
        const char* what;
        std::function<storagetest::Exchange()> last;  // after the image's first segment in mode 0x07
        const char* sense;
    };
    const Case cases[] = {
        {"a gap between segments", [&] { return write(0x07, 40000, pattern(1000, 3)); }, "Invalid field in cdb"},
        {"a segment of another mode", [&] { return write(0x0E, 32768, pattern(1000, 3)); }, "Invalid field in cdb"},
        {"an image it does not know",
         [&] {
             return write(0x07, 32768, std::vector<uint8_t>(corrupt.begin() + 32768, corrupt.end()));
         },
         "Invalid field in parameter list"},
        {"a whole image at an offset", [&] { return write(0x05, 512, small); }, "Invalid field in cdb"},
        {"an activation with nothing deferred", [&] { return write(0x0F, 0, {}); }, "Command sequence error"},
        {"a length the data does not match",
         [&] { return send(drive, writeBufferCdb(0x07, 32768, 2000), 0, pattern(1000, 3)); },
         "Parameter list length error"},
        {"another buffer", [&] { return send(drive, writeBufferCdb(0x07, 32768, 1000, 1), 0, pattern(1000, 3)); },
         "Invalid field in cdb"},
        {"mode-specific bits", [&] { return send(drive, writeBufferCdb(0xE7, 32768, 1000), 0, pattern(1000, 3)); },
         "Invalid field in cdb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(write(0x07, 0, first).record.ScsiStatus, kGood);
        const auto refused = c.last();
        ASSERT_TRUE(refused.ok);
        EXPECT_EQ(refused.record.ScsiStatus, kCheckCondition);
        const auto text = testsupport::decodeReply("sg_decode_sense", {"--binary={}"}, refused.sense).out;
        EXPECT_NE(text.find(c.sense), std::string::npos) << text;
        EXPECT_EQ(disk->revision(), "A100");
    }
    // A refused download is dropped: its next segment does not continue it.
    ASSERT_EQ(write(0x07, 0, first).record.ScsiStatus, kGood);
    ASSERT_EQ(write(0x07, 40000, pattern(1000, 3)).record.ScsiStatus, kCheckCondition);
    EXPECT_EQ(write(0x07, 32768, std::vector<uint8_t>(image.begin() + 32768, image.end())).record.ScsiStatus,
              kCheckCondition);
    EXPECT_EQ(disk->savedImage(), std::vector<uint8_t>{});
}

} // namespace

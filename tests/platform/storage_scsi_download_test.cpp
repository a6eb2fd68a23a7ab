// What the simulated SCSI disk tells about downloads and its buffers: the
// download fields of its pages (VPD 0xD0 and 0x86, mode page 0x09) as the
// description gives them, deferred downloads by WRITE BUFFER mode 0x0D with
// their activation events, and READ BUFFER of its buffers and the echo
// buffer.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "described_machine.h"
#include "sim/request_log.h"
#include "storage_fixture.h"
#include "support/reply_decoder.h"

namespace {

using describedtest::json;
using storagetest::bufferCdb;
using storagetest::send;

constexpr UCHAR kGood = 0x00;
constexpr UCHAR kCheckCondition = 0x02;
constexpr UCHAR kBusy = 0x08;

std::vector<uint8_t> pattern(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 13 + seed + (i >> 8));
    }
    return bytes;
}

std::string senseText(const storagetest::Exchange& e) {
    return testsupport::decodeReply("sg_decode_sense", {"--binary={}"}, e.sense).out;
}

class DescribedDownloadFields : public describedtest::DescribedMachine {
protected:
    static json disk(json fields) {
        json d = {{"name", "disk0"},
                  {"address", {{"path", 0}, {"target", 2}, {"lun", 0}}},
                  {"kind", "scsiDisk"},
                  {"identity", {{"vendor", "SIMVEND"}, {"product", "SIMDISK"}, {"revision", "A100"}, {"serial", "S1"}}},
                  {"objects", {"\\\\.\\PhysicalDrive0"}}};
        d.update(fields);
        return d;
    }
    static json storage(json diskFields, json extra = json::object()) {
        json s = {{"adapters", json::array({{{"name", "sas0"},
                                              {"pci", {{"vendor", "1000"}, {"device", "0097"}}},
                                              {"service", "plainsas"},
                                              {"objects", {"\\\\.\\Scsi0:"}},
                                              {"targets", json::array({disk(std::move(diskFields))})}}})}};
        s.update(extra);
        return machine({{"storage", s}});
    }
    void TearDown() override {
        if (drive != INVALID_HANDLE_VALUE) {
            CloseHandle(drive);
        }
        DescribedMachine::TearDown();
    }
    void useAndOpen(const json& description) {
        use(description);
        drive = CreateFileA("\\\\.\\PhysicalDrive0", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(drive, INVALID_HANDLE_VALUE);
    }

    HANDLE drive = INVALID_HANDLE_VALUE;
};

TEST_F(DescribedDownloadFields, ThePagesCarryTheDescribedFields) {
    useAndOpen(storage({{"downloadPage",
                         {{"pageLength", 20},
                          {"bufferKiB", 2048},
                          {"nonDisruptive", true},
                          {"tfwdl", true},
                          {"fastModes", 5}}},
                        {"extendedInquiry", {{"activateMicrocode", 2}, {"poaSupported", true}}},
                        {"downloadModePage", {{"ffwdl", true}}}}));

    const auto pages = send(drive, {0x12, 1, 0x00, 0, 255, 0}, 255);
    EXPECT_EQ(pages.data, (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x05, 0x00, 0x80, 0x83, 0x86, 0xD0}));

    // The maker's page: all 60 bytes, whatever its length field says.
    const auto maker = send(drive, {0x12, 1, 0xD0, 0, 60, 0}, 60);
    ASSERT_EQ(maker.record.ScsiStatus, kGood);
    ASSERT_EQ(maker.data.size(), 60u);
    EXPECT_EQ(maker.data[1], 0xD0);
    EXPECT_EQ(maker.data[2] * 256 + maker.data[3], 20);
    EXPECT_EQ(maker.data[10] * 256 + maker.data[11], 2048);
    EXPECT_EQ(maker.data[41], 0x40);
    EXPECT_EQ(maker.data[53], 0x85);
    EXPECT_EQ(maker.data[42], 0x00);  // no sanitize methods

    const auto extended = send(drive, {0x12, 1, 0x86, 0, 64, 0}, 64);
    ASSERT_EQ(extended.record.ScsiStatus, kGood);
    const std::string text = testsupport::decodeReply("sg_vpd", {"--inhex={}", "--raw"}, extended.data).out;
    EXPECT_NE(text.find("ACTIVATE_MICROCODE=2"), std::string::npos) << text;
    EXPECT_NE(text.find("POA_SUP=1"), std::string::npos) << text;
    EXPECT_NE(text.find("HRA_SUP=0"), std::string::npos) << text;

    // MODE SENSE(10) without block descriptors: an 8-byte header and the 16-byte page.
    const auto mode = send(drive, {0x5A, 0x08, 0x09, 0, 0, 0, 0, 0, 24, 0}, 24);
    ASSERT_EQ(mode.record.ScsiStatus, kGood);
    ASSERT_EQ(mode.data.size(), 24u);
    EXPECT_EQ(mode.data[1], 22);
    EXPECT_EQ(mode.data[8], 0x09);
    EXPECT_EQ(mode.data[22], 0x40);

    // READ BUFFER's descriptor tells the page's buffer size.
    const auto descriptor = send(drive, bufferCdb(0x3C, 0x03, 0, 4), 4);
    ASSERT_EQ(descriptor.record.ScsiStatus, kGood);
    EXPECT_EQ(descriptor.data, (std::vector<uint8_t>{0x00, 0x20, 0x00, 0x00}));
}

TEST_F(DescribedDownloadFields, ADiskWithoutThemHasNoneOfThePagesAndZeroBits) {
    useAndOpen(storage(json::object()));
    const auto pages = send(drive, {0x12, 1, 0x00, 0, 255, 0}, 255);
    EXPECT_EQ(pages.data, (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x04, 0x00, 0x80, 0x83, 0x86}));
    const auto maker = send(drive, {0x12, 1, 0xD0, 0, 60, 0}, 60);
    EXPECT_EQ(maker.record.ScsiStatus, kCheckCondition);
    const auto extended = send(drive, {0x12, 1, 0x86, 0, 64, 0}, 64);
    ASSERT_EQ(extended.record.ScsiStatus, kGood);
    EXPECT_EQ(extended.data[4], 0x00);
    EXPECT_EQ(extended.data[12], 0x00);
    const auto mode = send(drive, {0x5A, 0x08, 0x09, 0, 0, 0, 0, 0, 24, 0}, 24);
    EXPECT_EQ(mode.record.ScsiStatus, kCheckCondition);
    EXPECT_NE(senseText(mode).find("Invalid field in cdb"), std::string::npos) << senseText(mode);
}

TEST_F(DescribedDownloadFields, BufferCommandsAreLoggedByNameAndFailAsTheFaultsSay) {
    useAndOpen(storage(json::object(),
                       {{"faults", json::array({{{"match", {{"command", "READ BUFFER"}, {"nth", 1}}},
                                                 {"action", {{"kind", "busy"}}}}})}}));
    const std::vector<uint8_t> data = pattern(512, 4);
    EXPECT_EQ(send(drive, bufferCdb(0x3B, 0x0A, 0, 512), 0, data).record.ScsiStatus, kGood);
    EXPECT_EQ(send(drive, bufferCdb(0x3C, 0x0A, 0, 512), 512).record.ScsiStatus, kBusy);
    const auto again = send(drive, bufferCdb(0x3C, 0x0A, 0, 512), 512);
    EXPECT_EQ(again.record.ScsiStatus, kGood);
    EXPECT_EQ(again.data, data);
    const auto log = plat::test::requestLog().entries();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].command, "WRITE BUFFER");
    EXPECT_EQ(log[1].command, "READ BUFFER");
    EXPECT_EQ(log[1].fault, "busy");
}

TEST_F(DescribedDownloadFields, RefusesADownloadFieldItCannotUseByItsPath) {
    struct Case {
        json fields;
        const char* message;
    };
    const std::string at = "/storage/adapters/0/targets/0/";
    const Case cases[] = {
        {{{"downloadPage", {{"fastModes", 32}}}}, "downloadPage/fastModes: 32 is out of range"},
        {{{"downloadPage", {{"bufferKiB", 65536}}}}, "downloadPage/bufferKiB: 65536 is out of range"},
        {{{"extendedInquiry", {{"activateMicrocode", 4}}}}, "extendedInquiry/activateMicrocode: 4 is out of range"},
        {{{"extendedInquiry", {{"poaSupported", 1}}}}, "extendedInquiry/poaSupported: "},
        {{{"downloadModePage", {{"nonDisruptive", true}}}}, "downloadModePage/nonDisruptive: unknown key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::string error;
        EXPECT_FALSE(load(storage(c.fields), &error));
        EXPECT_NE(error.find(at + c.message), std::string::npos) << error;
    }
}

// A disk that takes two images and offers activation by a power on, not by
// a hard reset.
class DeferredDownload : public storagetest::OneDisk {
protected:
    sim::ScsiDiskSettings settings() override {
        auto s = storagetest::diskSettings();
        s.images = {sim::FirmwareImage::of(image, "B200")};
        s.extendedInquiry.poaSupported = true;
        return s;
    }
    storagetest::Exchange download(uint8_t modeByte) {
        storagetest::Exchange last;
        for (uint32_t offset = 0; offset < image.size(); offset += 32768) {
            const auto end = std::min<size_t>(image.size(), offset + 32768);
            std::vector<uint8_t> segment(image.begin() + offset, image.begin() + static_cast<std::ptrdiff_t>(end));
            const auto length = static_cast<uint32_t>(segment.size());
            last = send(drive, bufferCdb(0x3B, modeByte, offset, length), 0, std::move(segment));
            if (last.record.ScsiStatus != kGood) {
                break;
            }
        }
        return last;
    }

    const std::vector<uint8_t> image = pattern(70000, 1);
};

TEST_F(DeferredDownload, ModeThirteenWaitsForTheActivationEventsItNames) {
    struct Case {
        const char* what;
        uint8_t modeByte;
        const char* refusal;     // empty when taken
        const char* afterReset;  // the revision a reset leaves
    };
    const Case cases[] = {
        {"no event: only mode 0x0F activates", 0x0D, "", "A100"},
        {"a power on (PO_ACT)", 0x8D, "", "B200"},
        {"a hard reset the disk does not offer (HR_ACT)", 0x4D, "Invalid field in cdb", "A100"},
        {"a vendor event (VSE_ACT)", 0x2D, "Invalid field in cdb", "A100"},
    };
    // Each case on a fresh machine.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto last = download(c.modeByte);
        ASSERT_TRUE(last.ok);
        if (*c.refusal != '\0') {
            EXPECT_EQ(last.record.ScsiStatus, kCheckCondition);
            EXPECT_NE(senseText(last).find(c.refusal), std::string::npos) << senseText(last);
            EXPECT_EQ(disk->deferredRevision(), std::nullopt);
        } else {
            EXPECT_EQ(last.record.ScsiStatus, kGood);
            EXPECT_EQ(disk->deferredRevision(), "B200");
            EXPECT_EQ(disk->revision(), "A100");
        }
        disk->reset();
        EXPECT_EQ(disk->revision(), c.afterReset);
        TearDown();
        SetUp();
    }
}

TEST_F(DeferredDownload, ModeFifteenActivatesADownloadThatNamedNoEvent) {
    ASSERT_EQ(download(0x0D).record.ScsiStatus, kGood);
    disk->reset();
    EXPECT_EQ(send(drive, {0x00, 0, 0, 0, 0, 0}, 0).record.ScsiStatus, kCheckCondition);  // the reset's attention
    EXPECT_EQ(send(drive, bufferCdb(0x3B, 0x0F, 0, 0), 0).record.ScsiStatus, kGood);
    EXPECT_EQ(disk->revision(), "B200");
}

TEST_F(DeferredDownload, ReadBufferReturnsTheSavedImageAndTheEchoBuffer) {
    ASSERT_EQ(download(0x0E).record.ScsiStatus, kGood);
    const auto descriptor = send(drive, bufferCdb(0x3C, 0x03, 0, 4), 4);
    EXPECT_EQ(descriptor.data, (std::vector<uint8_t>{0x00, 0x10, 0x00, 0x00}));  // 1 MiB
    const auto tail = send(drive, bufferCdb(0x3C, 0x02, 65536, 8192), 8192);
    ASSERT_EQ(tail.record.ScsiStatus, kGood);
    std::vector<uint8_t> expected(image.begin() + 65536, image.end());
    expected.resize(8192, 0);  // zeros after the image
    EXPECT_EQ(tail.data, expected);

    const std::vector<uint8_t> echo = pattern(4096, 9);
    ASSERT_EQ(send(drive, bufferCdb(0x3B, 0x0A, 0, 4096), 0, echo).record.ScsiStatus, kGood);
    const auto back = send(drive, bufferCdb(0x3C, 0x0A, 0, 4096), 4096);
    ASSERT_EQ(back.record.ScsiStatus, kGood);
    EXPECT_EQ(back.data, echo);
}

TEST_F(DeferredDownload, RefusesBufferCommandsOutsideTheBuffers) {
    struct Case {
        const char* what;
        std::function<storagetest::Exchange()> send;
        const char* sense;
    };
    const Case cases[] = {
        {"an echo read before any echo write",
         [&] { return send(drive, bufferCdb(0x3C, 0x0A, 0, 512), 512); }, "Command sequence error"},
        {"an echo write past 4096 bytes",
         [&] { return send(drive, bufferCdb(0x3B, 0x0A, 0, 4097), 0, pattern(4097, 1)); }, "Invalid field in cdb"},
        {"an echo write whose data falls short of its length",
         [&] { return send(drive, bufferCdb(0x3B, 0x0A, 0, 1024), 0, pattern(512, 1)); },
         "Parameter list length error"},
        {"a data read past the capacity",
         [&] { return send(drive, bufferCdb(0x3C, 0x02, 0x0FF000, 0x2000), 0x2000); }, "Invalid field in cdb"},
        {"a buffer the disk does not have",
         [&] { return send(drive, bufferCdb(0x3C, 0x02, 0, 512, 7), 512); }, "Invalid field in cdb"},
        {"a descriptor at an offset", [&] { return send(drive, bufferCdb(0x3C, 0x03, 4, 4), 4); },
         "Invalid field in cdb"},
        {"another read mode", [&] { return send(drive, bufferCdb(0x3C, 0x01, 0, 512), 512); },
         "Invalid field in cdb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto refused = c.send();
        ASSERT_TRUE(refused.ok);
        EXPECT_EQ(refused.record.ScsiStatus, kCheckCondition);
        EXPECT_NE(senseText(refused).find(c.sense), std::string::npos) << senseText(refused);
    }
    // A reset empties the echo buffer.
    ASSERT_EQ(send(drive, bufferCdb(0x3B, 0x0A, 0, 16), 0, pattern(16, 2)).record.ScsiStatus, kGood);
    disk->reset();
    send(drive, {0x00, 0, 0, 0, 0, 0}, 0);  // takes the reset's attention
    EXPECT_EQ(send(drive, bufferCdb(0x3C, 0x0A, 0, 16), 16).record.ScsiStatus, kCheckCondition);
}

} // namespace

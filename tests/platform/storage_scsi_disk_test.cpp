// The simulated SCSI disk behind "\\.\PhysicalDrive0": every command it
// answers, checked with sg3_utils' and sdparm's decoders, its refusals, unit
// attentions, and firmware downloads by WRITE BUFFER.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage_fixture.h"
#include "support/reply_decoder.h"

namespace {

using storagetest::OneDisk;
using storagetest::send;
using testsupport::decodeReply;

constexpr UCHAR kGood = 0x00;
constexpr UCHAR kCheckCondition = 0x02;

std::vector<uint8_t> inquiry(uint8_t evpd, uint8_t page, uint16_t allocation) {
    return {0x12, evpd, page, static_cast<uint8_t>(allocation >> 8), static_cast<uint8_t>(allocation), 0};
}

// The decoder's output, with the expectation that it exited cleanly and said
// nothing on its error stream (sg_vpd reports a malformed page there).
std::string decoded(const std::string& program, std::vector<std::string> arguments, const std::vector<uint8_t>& reply) {
    const auto d = decodeReply(program, std::move(arguments), reply);
    EXPECT_EQ(d.status, 0) << program << ": " << d.err;
    EXPECT_EQ(d.err, "") << program;
    return d.out;
}

TEST_F(OneDisk, StandardInquiryIsCutToTheAllocationLengthWithAResidual) {
    const auto full = send(drive, inquiry(0, 0, 95), 95);
    ASSERT_TRUE(full.ok) << full.error;
    EXPECT_EQ(full.record.ScsiStatus, kGood);
    EXPECT_EQ(full.record.DataTransferLength, 36u);  // 59 bytes short: the residual
    EXPECT_EQ(full.returned, sizeof(SCSI_PASS_THROUGH_DIRECT));
    const std::string text = decoded("sg_inq", {"--inhex={}", "--raw"}, full.data);
    {
        EXPECT_NE(text.find("PQual=0  PDT=0"), std::string::npos) << text;
        EXPECT_NE(text.find("Vendor identification: SIMVEND"), std::string::npos) << text;
        EXPECT_NE(text.find("Product identification: SIMDISK 1200"), std::string::npos) << text;
        EXPECT_NE(text.find("Product revision level: A100"), std::string::npos) << text;
    }

    // An allocation length below the data: the first bytes, the additional
    // length still telling the whole.
    const auto cut = send(drive, inquiry(0, 0, 20), 95);
    ASSERT_TRUE(cut.ok);
    EXPECT_EQ(cut.record.DataTransferLength, 20u);
    EXPECT_EQ(cut.data[4], 31);
    const auto d = decodeReply("sg_inq", {"--inhex={}", "--raw"}, cut.data);
    EXPECT_NE(d.out.find("only fetched 20 bytes"), std::string::npos) << d.out << d.err;

    // A buffer smaller than the allocation length: the buffer is the limit.
    const auto small = send(drive, inquiry(0, 0, 95), 8);
    ASSERT_TRUE(small.ok);
    EXPECT_EQ(small.record.DataTransferLength, 8u);
    EXPECT_EQ(small.data[0], 0x00);
}

TEST_F(OneDisk, VpdPagesDecodeToTheDisksIdentity) {
    const auto pages = send(drive, inquiry(1, 0x00, 255), 255);
    ASSERT_TRUE(pages.ok);
    EXPECT_EQ(pages.data, (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x04, 0x00, 0x80, 0x83, 0x86}));
    const std::string supported = decoded("sg_vpd", {"--inhex={}", "--raw"}, pages.data);
    EXPECT_NE(supported.find("Unit serial number"), std::string::npos) << supported;
    EXPECT_NE(supported.find("Device identification"), std::string::npos) << supported;

    const auto serial = send(drive, inquiry(1, 0x80, 255), 255);
    ASSERT_TRUE(serial.ok);
    EXPECT_NE(decoded("sg_vpd", {"--inhex={}", "--raw"}, serial.data).find("Unit serial number: S1MD0000001"),
              std::string::npos);

    const auto ids = send(drive, inquiry(1, 0x83, 255), 255);
    ASSERT_TRUE(ids.ok);
    const std::string names = decoded("sg_vpd", {"--inhex={}", "--raw"}, ids.data);
    EXPECT_NE(names.find("0x5000c5001234abcd"), std::string::npos) << names;
    EXPECT_NE(names.find("vendor id: SIMVEND"), std::string::npos) << names;
}

TEST_F(OneDisk, TestUnitReadyCapacityAndLuns) {
    const auto ready = send(drive, {0x00, 0, 0, 0, 0, 0}, 0);
    ASSERT_TRUE(ready.ok);
    EXPECT_EQ(ready.record.ScsiStatus, kGood);
    EXPECT_EQ(ready.record.SenseInfoLength, 0);

    // 2344225968 blocks: the last LBA fits READ CAPACITY(10).
    const auto capacity10 = send(drive, {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8);
    ASSERT_TRUE(capacity10.ok);
    EXPECT_EQ(capacity10.data, (std::vector<uint8_t>{0x8B, 0xBA, 0x0C, 0xAF, 0x00, 0x00, 0x02, 0x00}));
    const auto capacity16 = send(drive, {0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0}, 32);
    ASSERT_TRUE(capacity16.ok);
    ASSERT_EQ(capacity16.data.size(), 32u);
    EXPECT_EQ(std::vector<uint8_t>(capacity16.data.begin(), capacity16.data.begin() + 12),
              (std::vector<uint8_t>{0, 0, 0, 0, 0x8B, 0xBA, 0x0C, 0xAF, 0x00, 0x00, 0x02, 0x00}));

    const auto luns = send(drive, {0xA0, 0, 0, 0, 0, 0, 0, 0, 0, 64, 0, 0}, 64);
    ASSERT_TRUE(luns.ok);
    EXPECT_EQ(luns.data, (std::vector<uint8_t>{0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(OneDisk, ModeSenseDecodesWithSdparm) {
    const auto all = send(drive, {0x5A, 0, 0x3F, 0, 0, 0, 0, 0x01, 0x00, 0}, 256);
    ASSERT_TRUE(all.ok);
    ASSERT_GE(all.data.size(), 16u);
    EXPECT_EQ(all.data[7], 8);  // one short block descriptor
    const std::string pages = decoded("sdparm", {"--inhex={}", "--raw", "--pdt=0", "--all"}, all.data);
    EXPECT_THAT(pages, ::testing::ContainsRegex("WCE +1"));
    EXPECT_THAT(pages, ::testing::ContainsRegex("D_SENSE +0"));

    // LLBAA: the long descriptor holds the whole block count.
    const auto longLba = send(drive, {0x5A, 0x10, 0x08, 0, 0, 0, 0, 0x01, 0x00, 0}, 256);
    ASSERT_TRUE(longLba.ok);
    EXPECT_EQ(longLba.data[4], 0x01);
    EXPECT_EQ(longLba.data[7], 16);
    EXPECT_EQ(longLba.data[12], 0x8B);
}

// The sense of a refused command, decoded.
std::string refusal(HANDLE drive, const std::vector<uint8_t>& cdb, uint32_t dataIn = 64) {
    const auto r = send(drive, cdb, dataIn);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.record.ScsiStatus, kCheckCondition);
    EXPECT_EQ(r.returned, offsetof(storagetest::PassThrough, sense) + r.sense.size());
    return decoded("sg_decode_sense", {"--binary={}"}, r.sense);
}

TEST_F(OneDisk, RefusesWhatItDoesNotTakeWithTheFieldPointed) {
    struct Case {
        const char* what;
        std::vector<uint8_t> cdb;
        const char* sense;
        const char* pointer;
    };
    const Case cases[] = {
        {"unknown opcode", {0xC7, 0, 0, 0, 0, 0}, "Invalid command operation code", ""},
        {"page code without EVPD", inquiry(0, 0x80, 64), "Invalid field in cdb", "byte 2"},
        {"VPD page it lacks", inquiry(1, 0xB0, 64), "Invalid field in cdb", "byte 2"},
        {"CmdDt bit", {0x12, 0x02, 0, 0, 64, 0}, "Invalid field in cdb", "byte 1 bit 1"},
        {"NACA in the control byte", {0x00, 0, 0, 0, 0, 0x04}, "Invalid field in cdb", "byte 5 bit 2"},
        {"service action it lacks", {0x9E, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0}, "Invalid field in cdb",
         "byte 1 bit 4"},
        {"mode page it lacks", {0x5A, 0, 0x1C, 0, 0, 0, 0, 0, 64, 0}, "Invalid field in cdb", "byte 2 bit 5"},
        {"saved mode values", {0x5A, 0, 0xC8, 0, 0, 0, 0, 0, 64, 0}, "Saving parameters not supported", ""},
        {"REPORT LUNS under 16 bytes", {0xA0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0}, "Invalid field in cdb", "byte 6"},
        {"WRITE BUFFER mode it lacks", {0x3B, 0x02, 0, 0, 0, 0, 0, 0, 0, 0}, "Invalid field in cdb", "byte 1 bit 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = refusal(drive, c.cdb);
        EXPECT_NE(text.find("Illegal Request"), std::string::npos) << text;
        EXPECT_NE(text.find(c.sense), std::string::npos) << text;
        EXPECT_NE(text.find(c.pointer), std::string::npos) << text;
    }
}

class DescriptorSenseDisk : public OneDisk {
protected:
    sim::ScsiDiskSettings settings() override {
        auto s = storagetest::diskSettings();
        s.senseFormat = sim::scsi::SenseFormat::Descriptor;
        return s;
    }
};

TEST_F(DescriptorSenseDisk, ReportsSenseInDescriptorFormatAndSaysSoInTheControlPage) {
    const auto r = send(drive, inquiry(0, 0x80, 64), 64);
    ASSERT_EQ(r.record.ScsiStatus, kCheckCondition);
    EXPECT_EQ(r.sense[0], 0x72);
    const std::string text = decoded("sg_decode_sense", {"--binary={}"}, r.sense);
    EXPECT_NE(text.find("Descriptor format"), std::string::npos) << text;
    EXPECT_NE(text.find("Invalid field in cdb"), std::string::npos) << text;

    const auto control = send(drive, {0x5A, 0x08, 0x0A, 0, 0, 0, 0, 0, 64, 0}, 64);
    EXPECT_THAT(decoded("sdparm", {"--inhex={}", "--raw", "--pdt=0"}, control.data),
                ::testing::ContainsRegex("D_SENSE +1"));
}

TEST_F(OneDisk, AResetLeavesAUnitAttentionThatInquiryPassesAndRequestSenseClears) {
    disk->reset();
    EXPECT_EQ(send(drive, inquiry(0, 0, 36), 36).record.ScsiStatus, kGood);
    const auto attention = send(drive, {0x00, 0, 0, 0, 0, 0}, 0);
    EXPECT_EQ(attention.record.ScsiStatus, kCheckCondition);
    EXPECT_NE(decoded("sg_decode_sense", {"--binary={}"}, attention.sense).find("Power on, reset, or bus device reset"),
              std::string::npos);
    EXPECT_EQ(send(drive, {0x00, 0, 0, 0, 0, 0}, 0).record.ScsiStatus, kGood);  // reported once

    disk->reset();
    const auto sense = send(drive, {0x03, 0, 0, 0, 252, 0}, 252);
    ASSERT_EQ(sense.record.ScsiStatus, kGood);
    EXPECT_NE(decoded("sg_decode_sense", {"--binary={}"}, sense.data).find("Unit Attention"), std::string::npos);
    const auto none = send(drive, {0x03, 0x01, 0, 0, 252, 0}, 252);  // descriptor format asked
    EXPECT_EQ(none.data, (std::vector<uint8_t>{0x72, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(send(drive, {0x00, 0, 0, 0, 0, 0}, 0).record.ScsiStatus, kGood);
}

} // namespace

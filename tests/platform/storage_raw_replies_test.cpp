// A described SCSI disk that answers INQUIRY, VPD pages and REPORT LUNS with
// bytes the description gives, and reply fields only an independent decoder
// can judge: the INQUIRY version, a descriptor-format field pointer, the
// capacity caps of a disk past 2^32 blocks and the REPORT LUNS entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "described_machine.h"
#include "platform/storage_query.h"
#include "platform/testing.h"
#include "sim/request_log.h"
#include "sim/scsi_logical_unit.h"
#include "storage_fixture.h"
#include "support/reply_decoder.h"

namespace {

using describedtest::hexText;
using describedtest::json;
using storagetest::send;
using testsupport::decodeReply;

constexpr UCHAR kGood = 0x00;

std::vector<uint8_t> ascii(const std::string& text) { return {text.begin(), text.end()}; }

// A device identification page with a designator of every type SPC-4
// defines, the vendor-specific one holding a line feed.
std::vector<uint8_t> identificationPage() {
    struct Designator {
        uint8_t codeSet, association, type;
        std::vector<uint8_t> value;
    };
    const Designator designators[] = {
        {2, 0, 0, ascii("line\nfeed")},
        {2, 0, 1, ascii("SIMVEND RAWDISK S1")},
        {1, 0, 2, {0x00, 0x25, 0x38, 0x5A, 0x71, 0xB0, 0x12, 0x34}},
        {1, 0, 3, {0x50, 0x00, 0xC5, 0x00, 0x12, 0x34, 0xAB, 0xCD}},
        {1, 1, 4, {0, 0, 0, 1}},
        {1, 1, 5, {0, 0, 0, 2}},
        {1, 0, 6, {0, 0, 0, 3}},
        {1, 0, 7, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {3, 0, 8, ascii(std::string("naa.5000C5001234ABCD") + std::string(4, '\0'))},
    };
    std::vector<uint8_t> page = {0x00, 0x83, 0, 0};
    for (const Designator& d : designators) {
        page.insert(page.end(), {d.codeSet, static_cast<uint8_t>(d.association << 4 | d.type), 0,
                                 static_cast<uint8_t>(d.value.size())});
        page.insert(page.end(), d.value.begin(), d.value.end());
    }
    page[2] = static_cast<uint8_t>((page.size() - 4) >> 8);
    page[3] = static_cast<uint8_t>(page.size() - 4);
    return page;
}

// Standard INQUIRY data of a hostile device: an additional length far past
// the bytes it sends, and a version byte of its own.
const std::vector<uint8_t> kRawInquiry = {0x00, 0x00, 0x05, 0x02, 0xF0, 0x00, 0x00, 0x02};
// Two LUNs, 0 and 3, and a list length claiming three.
const std::vector<uint8_t> kRawLuns = {0, 0, 0, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                       0, 3, 0, 0, 0, 0, 0, 0};

json disk(const std::string& name, int target, json fields) {
    fields["name"] = name;
    fields["address"] = {{"path", 0}, {"target", target}, {"lun", 0}};
    fields["kind"] = "scsiDisk";
    fields["identity"] = {{"vendor", "SIMVEND"}, {"product", "RAWDISK"}, {"revision", "R100"}, {"serial", "S1"}};
    return fields;
}

json storage(json targets) {
    return {{"adapters", json::array({{{"name", "sas0"},
                                       {"pci", {{"vendor", "E0A2"}, {"device", "0D20"}}},
                                       {"service", "plainsas"},
                                       {"objects", {"\\\\.\\Scsi0:"}},
                                       {"targets", std::move(targets)}}})}};
}

class RawReplies : public describedtest::DescribedMachine {
protected:
    void SetUp() override {
        DescribedMachine::SetUp();
        json raw = disk("raw", 1, {{"objects", {"\\\\.\\PhysicalDrive0"}}});
        raw["rawReplies"] = {{"inquiry", hexText(kRawInquiry)},
                             {"vpdPages", {{"83", hexText(identificationPage())}, {"C0", "00C00000"}}},
                             {"reportLuns", hexText(kRawLuns)},
                             {"logPages", {{"36", "3600FFFF01"}}},
                             {"modePages", {{"04", "FFFF00000000000004"}}}};
        // 2^32 + 7 blocks: past what READ CAPACITY(10) and a short block descriptor hold.
        json big = disk("big", 2,
                        {{"blocks", 4294967303ull}, {"senseFormat", "descriptor"}, {"objects", {"\\\\.\\PhysicalDrive1"}}});
        use(machine({{"storage", storage(json::array({raw, big}))}}));
        drive = open("\\\\.\\PhysicalDrive0");
        bigDrive = open("\\\\.\\PhysicalDrive1");
    }
    void TearDown() override {
        CloseHandle(drive);
        CloseHandle(bigDrive);
        DescribedMachine::TearDown();
    }
    static HANDLE open(const char* name) {
        HANDLE h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(h, INVALID_HANDLE_VALUE) << name;
        return h;
    }
    HANDLE drive = INVALID_HANDLE_VALUE;
    HANDLE bigDrive = INVALID_HANDLE_VALUE;
};

TEST_F(RawReplies, TheIdentificationPageReachesTheCallerAsGivenAndDecodes) {
    const auto page = send(drive, {0x12, 0x01, 0x83, 0x01, 0x00, 0}, 256);
    ASSERT_TRUE(page.ok) << page.error;
    EXPECT_EQ(page.data, identificationPage());
    const auto d = decodeReply("sg_vpd", {"--inhex={}", "--raw", "--page=0x83"}, page.data);
    EXPECT_EQ(d.status, 0);
    EXPECT_EQ(d.err, "");
    for (const char* field : {"vendor specific: line\nfeed", "vendor id: SIMVEND", "0x0025385a71b01234",
                              "0x5000c5001234abcd", "Relative target port: 0x1", "Target port group: 0x2",
                              "Logical unit group: 0x3", "MD5 logical unit identifier", "naa.5000C5001234ABCD"}) {
        EXPECT_NE(d.out.find(field), std::string::npos) << field << "\n" << d.out;
    }
    // Cut to the allocation length, the residual telling the rest.
    const auto cut = send(drive, {0x12, 0x01, 0x83, 0x00, 10, 0}, 256);
    ASSERT_TRUE(cut.ok);
    EXPECT_EQ(cut.data, std::vector<uint8_t>(page.data.begin(), page.data.begin() + 10));
    EXPECT_EQ(cut.record.DataTransferLength, 10u);
}

TEST_F(RawReplies, InquiryPagesAndLunsAreAnsweredAsGiven) {
    const auto standard = send(drive, {0x12, 0, 0, 0, 96, 0}, 96);
    ASSERT_EQ(standard.record.ScsiStatus, kGood);
    EXPECT_EQ(standard.data, kRawInquiry);
    // The pages it lists: its own and those given.
    const auto pages = send(drive, {0x12, 0x01, 0x00, 0, 64, 0}, 64);
    EXPECT_EQ(pages.data, (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x05, 0x00, 0x80, 0x83, 0x86, 0xC0}));
    EXPECT_EQ(send(drive, {0x12, 0x01, 0xC0, 0, 64, 0}, 64).data, (std::vector<uint8_t>{0x00, 0xC0, 0x00, 0x00}));
    const auto luns = send(drive, {0xA0, 0, 0, 0, 0, 0, 0, 0, 0, 64, 0, 0}, 64);
    EXPECT_EQ(luns.data, kRawLuns);
    const auto cutLuns = send(drive, {0xA0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0}, 64);
    EXPECT_EQ(cutLuns.data, std::vector<uint8_t>(kRawLuns.begin(), kRawLuns.begin() + 16));
    // A log page, whatever its parameter pointer, and the supported pages listing it in order.
    EXPECT_EQ(send(drive, {0x4D, 0, 0x76, 0, 0, 0x12, 0x34, 0, 64, 0}, 64).data,
              (std::vector<uint8_t>{0x36, 0x00, 0xFF, 0xFF, 0x01}));
    EXPECT_EQ(send(drive, {0x4D, 0, 0x76, 0, 0, 0, 0, 0, 3, 0}, 64).data, (std::vector<uint8_t>{0x36, 0x00, 0xFF}));
    EXPECT_EQ(send(drive, {0x4D, 0, 0x40, 0, 0, 0, 0, 0, 64, 0}, 64).data,
              (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x03, 0x00, 0x2F, 0x36}));
    // MODE SENSE(10) parameter data of a page, whatever the page control and
    // DBD, cut to the allocation length; another page is the disk's own.
    const std::vector<uint8_t> mode = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0x04};
    EXPECT_EQ(send(drive, {0x5A, 0x08, 0x44, 0, 0, 0, 0, 0, 64, 0}, 64).data, mode);
    EXPECT_EQ(send(drive, {0x5A, 0, 0x04, 0, 0, 0, 0, 0, 4, 0}, 64).data,
              std::vector<uint8_t>(mode.begin(), mode.begin() + 4));
    const auto caching = send(drive, {0x5A, 0x08, 0x08, 0, 0, 0, 0, 0, 64, 0}, 64);
    ASSERT_EQ(caching.data.size(), 28u);
    EXPECT_EQ(caching.data[8], 0x08);
}

// Replies set at run time replace the described ones whole: a page not
// given again is the disk's own once more.
TEST_F(RawReplies, RepliesSetAtRunTimeAreAnsweredAsGiven) {
    sim::scsi::RawReplies raw;
    raw.inquiry = std::vector<uint8_t>(300, 0xA5);
    raw.vpdPages[0x80] = {0x00, 0x80, 0xFF, 0xFF, 0x41};
    raw.reportLuns = std::vector<uint8_t>{};
    ASSERT_TRUE(plat::test::setRawReplies("\\\\.\\PhysicalDrive0", raw));
    EXPECT_EQ(send(drive, {0x12, 0, 0, 0x01, 0x2C, 0}, 300).data, *raw.inquiry);
    EXPECT_EQ(send(drive, {0x12, 0x01, 0x80, 0, 255, 0}, 255).data, raw.vpdPages[0x80]);
    const auto luns = send(drive, {0xA0, 0, 0, 0, 0, 0, 0, 0, 0, 64, 0, 0}, 64);
    EXPECT_EQ(luns.record.ScsiStatus, kGood);
    EXPECT_TRUE(luns.data.empty());
    const auto identification = send(drive, {0x12, 0x01, 0x83, 0x01, 0x00, 0}, 256);
    EXPECT_EQ(identification.data[1], 0x83);
    EXPECT_NE(identification.data, identificationPage());
    // Objects that lead to no logical unit.
    EXPECT_FALSE(plat::test::setRawReplies("\\\\.\\Scsi0:", raw));
    EXPECT_FALSE(plat::test::setRawReplies("\\\\.\\PhysicalDrive9", raw));
}

// A restart of the storage drops the replies set since the load: the disk
// answers as described again to a handle opened after it; the request log
// keeps what it holds.
TEST_F(RawReplies, ARestartedStorageAnswersAsLoaded) {
    sim::scsi::RawReplies raw;
    raw.inquiry = std::vector<uint8_t>(40, 0xA5);
    ASSERT_TRUE(plat::test::setRawReplies("\\\\.\\PhysicalDrive0", raw));
    ASSERT_EQ(send(drive, {0x12, 0, 0, 0, 96, 0}, 96).data, *raw.inquiry);
    const size_t logged = plat::test::requestLog().size();
    plat::test::restartStorage();
    EXPECT_EQ(plat::test::requestLog().size(), logged);
    CloseHandle(drive);
    drive = open("\\\\.\\PhysicalDrive0");
    EXPECT_EQ(send(drive, {0x12, 0, 0, 0, 96, 0}, 96).data, kRawInquiry);
}

TEST_F(RawReplies, TheDeviceIdPropertyListsTheGivenPage) {
    std::vector<uint8_t> query(12, 0);
    query[0] = StorageDeviceIdProperty;
    std::vector<uint8_t> out(1024, 0);
    DWORD returned = 0;
    ASSERT_TRUE(DeviceIoControl(drive, IOCTL_STORAGE_QUERY_PROPERTY, query.data(), 12, out.data(), 1024, &returned,
                                nullptr));
    EXPECT_EQ(out[8], 9);  // every designator of the page
    EXPECT_EQ(out[12], 2);  // the first: ASCII, vendor specific, "line\nfeed"
    EXPECT_EQ(out[16], 0);
    EXPECT_EQ(std::string(out.begin() + 28, out.begin() + 37), "line\nfeed");
}

TEST_F(RawReplies, DecodersReadTheVersionTheFieldPointerAndTheLuns) {
    // The INQUIRY version of a disk built by the simulator: SPC-4.
    const auto inquiry = send(bigDrive, {0x12, 0, 0, 0, 36, 0}, 36);
    const auto version = decodeReply("sg_inq", {"--inhex={}", "--raw"}, inquiry.data);
    EXPECT_NE(version.out.find("version=0x06  [SPC-4]"), std::string::npos) << version.out << version.err;

    // A descriptor-format field pointer: a page code without EVPD, then a
    // stray bit in byte 1.
    for (const auto& [cdb, where] : {std::pair{std::vector<uint8_t>{0x12, 0, 0x80, 0, 64, 0}, "byte 2"},
                                     std::pair{std::vector<uint8_t>{0x12, 0x02, 0, 0, 64, 0}, "byte 1 bit 1"}}) {
        const auto field = send(bigDrive, cdb, 64);
        ASSERT_FALSE(field.sense.empty());
        EXPECT_EQ(field.sense[0], 0x72);
        const auto pointer = decodeReply("sg_decode_sense", {"--binary={}"}, field.sense);
        EXPECT_NE(pointer.out.find(where), std::string::npos) << pointer.out;
    }

    // Each REPORT LUNS entry decodes to its unit's number.
    const auto luns = send(drive, {0xA0, 0, 0, 0, 0, 0, 0, 0, 0, 64, 0, 0}, 64);
    const uint16_t expected[] = {0, 3};
    for (size_t i = 0; i < 2; ++i) {
        const std::vector<uint8_t> entry(luns.data.begin() + 8 + 8 * i, luns.data.begin() + 16 + 8 * i);
        const auto d = decodeReply("sg_luns", {"--test=" + hexText(entry)}, {});
        EXPECT_NE(d.out.find("lun=" + std::to_string(expected[i])), std::string::npos) << d.out << d.err;
    }
}

TEST_F(RawReplies, ADiskPastTwoToTheThirtyTwoBlocksCapsTheShortFields) {
    const auto capacity10 = send(bigDrive, {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8);
    ASSERT_EQ(capacity10.record.ScsiStatus, kGood);
    EXPECT_EQ(capacity10.data, (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x02, 0x00}));
    const auto capacity16 = send(bigDrive, {0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0}, 32);
    EXPECT_EQ(std::vector<uint8_t>(capacity16.data.begin(), capacity16.data.begin() + 8),
              (std::vector<uint8_t>{0, 0, 0, 0x01, 0, 0, 0, 0x06}));
    // The short block descriptor holds 0xFFFFFFFF; the long one the count.
    const auto shortMode = send(bigDrive, {0x5A, 0, 0x08, 0, 0, 0, 0, 0, 64, 0}, 64);
    EXPECT_EQ(std::vector<uint8_t>(shortMode.data.begin() + 8, shortMode.data.begin() + 12),
              (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
    const auto longMode = send(bigDrive, {0x5A, 0x10, 0x08, 0, 0, 0, 0, 0, 64, 0}, 64);
    EXPECT_EQ(std::vector<uint8_t>(longMode.data.begin() + 8, longMode.data.begin() + 16),
              (std::vector<uint8_t>{0, 0, 0, 0x01, 0, 0, 0, 0x07}));
}

class RawReplyDescriptions : public describedtest::DescribedMachine {};

TEST_F(RawReplyDescriptions, BadHexIsRefusedWithItsPath) {
    const std::string at = "/storage/adapters/0/targets/0/rawReplies/";
    struct Case {
        const char* what;
        json raw;
        std::string message;
    };
    const Case cases[] = {
        {"an odd digit count", {{"inquiry", "000"}}, at + "inquiry: has an odd number of hexadecimal digits (3)"},
        {"a blank", {{"reportLuns", "00 00"}}, at + "reportLuns: holds \" \" at character 2, not a hexadecimal digit"},
        {"a prefix", {{"vpdPages", {{"83", "0x0083"}}}}, at + "vpdPages/83: holds \"x\" at character 1"},
        {"a page code of one digit", {{"vpdPages", {{"8", "00"}}}},
         at + "vpdPages/8: is not a page code of two hexadecimal digits"},
        {"a key it does not know", {{"modeSense", "00"}}, at + "modeSense: unknown key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        json target = disk("raw", 1, {{"rawReplies", c.raw}});
        std::string error;
        EXPECT_FALSE(load(machine({{"storage", storage(json::array({target}))}}), &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    const json limits[] = {{{"maximumTransferLength", 0}}, {{"alignmentMask", 5}}, {{"alignmentMask", 0x3FF}}};
    for (const json& l : limits) {
        json described = storage(json::array());
        described["adapters"][0].update(l);
        std::string error;
        EXPECT_FALSE(load(machine({{"storage", described}}), &error)) << l.dump();
        EXPECT_NE(error.find("/storage/adapters/0/" + l.begin().key()), std::string::npos) << error;
    }
}

} // namespace

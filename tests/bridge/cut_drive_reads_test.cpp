// The bridge's own reads of a drive, each cut short by the drive on each
// route it takes: standard INQUIRY, the vital product data pages the
// framework reads (serial number, extended INQUIRY, the maker's download
// page), MODE SENSE of the download mode page, READ BUFFER's descriptor,
// IDENTIFY DEVICE, READ LOG EXT and SMART READ LOG. A read cut short of what
// it asked and of what its reply says it holds fails, as a refused read does,
// and reports no bytes; a command through the array controller is sent once
// more and then reads whole. Either way no value comes from bytes the drive
// did not move.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "external_attributes_machine.h"
#include "support/reply_cut.h"

namespace externaltest {
namespace {

// The NVMe drive's first namespace and the SAS disk of the generic adapter
// sas0.
constexpr const char* kNvme = "NONQJPD:S4EWNX0N123456";
constexpr const char* kGenericSas = "NONQJPD:5000C5001234ABCD";

// One of the bridge's reads into the buffer; `size` takes the bytes moved
// where the read reports them.
using Read = std::function<bool(bridgetest::Cache&, const char* id, std::vector<uint8_t>& buffer, uint32_t& size)>;

struct DriveRead {
    const char* what;
    Read read;
    const char* command;  // the request cut, as the log names it
    bool reportsSize;
};

struct Route {
    const char* what;
    const char* id;      // the drive's framework id
    const char* target;  // the drive as the description or its adapter names it
    bool resent;         // the route sends a failed command once more
};

struct CutRead {
    std::string name;
    DriveRead read;
    Route route;
    testsupport::ReplyCut cut;
};

void PrintTo(const CutRead& row, std::ostream* out)
{
    *out << row.name;
}

const DriveRead kStandardInquiry{"StandardInquiry",
                                 [](bridgetest::Cache& c, const char* id, std::vector<uint8_t>& b, uint32_t& size) {
                                     b.assign(95, 0);
                                     size = 95;
                                     return c.SCSI_Inquiry(id, b.data(), size);
                                 },
                                 "INQUIRY", true};

DriveRead VitalPage(const char* what, uint8_t page, uint32_t length)
{
    return {what,
            [page, length](bridgetest::Cache& c, const char* id, std::vector<uint8_t>& b, uint32_t&) {
                b.assign(length, 0);
                return c.SCSI_InquiryVPD(id, page, b.data(), length);
            },
            "INQUIRY", false};
}

const DriveRead kDownloadModePage{"DownloadModePage",
                                  [](bridgetest::Cache& c, const char* id, std::vector<uint8_t>& b, uint32_t&) {
                                      b.assign(24, 0);
                                      return c.SCSI_ModeSense(id, 0x09, 0, b.data(), 24);
                                  },
                                  "MODE SENSE(10)", false};

const DriveRead kBufferDescriptor{"ReadBufferDescriptor",
                                  [](bridgetest::Cache& c, const char* id, std::vector<uint8_t>& b, uint32_t& size) {
                                      b.assign(4, 0);
                                      size = 4;
                                      return c.SCSI_ReadBuffer(id, 0x03, b.data(), size);
                                  },
                                  "READ BUFFER", true};

DriveRead AtaRead(const char* what, const char* command,
                  std::function<bool(bridgetest::Cache&, const char*, uint8_t*, uint32_t&)> read)
{
    return {what,
            [read](bridgetest::Cache& c, const char* id, std::vector<uint8_t>& b, uint32_t& size) {
                b.assign(512, 0);
                size = 512;
                return read(c, id, b.data(), size);
            },
            command, true};
}

// IDENTIFY DEVICE, READ LOG EXT and SMART READ LOG on a route: through a
// translating adapter or controller in ATA PASS-THROUGH(16), else directly.
std::vector<DriveRead> AtaReads(bool direct)
{
    const auto named = [direct](const char* command) { return direct ? command : "ATA PASS-THROUGH(16)"; };
    return {
        AtaRead("IdentifyDevice", named("IDENTIFY DEVICE"),
                [](bridgetest::Cache& c, const char* id, uint8_t* b, uint32_t& size) {
                    return c.ATA_IdentifyDevice(id, b, size);
                }),
        AtaRead("ReadLogExt", named("READ LOG EXT"),
                [](bridgetest::Cache& c, const char* id, uint8_t* b, uint32_t& size) {
                    return c.ATA_ReadLogExt(id, 0x30, 3, b, size);
                }),
        AtaRead("SmartReadLog", named("SMART READ LOG"),
                [](bridgetest::Cache& c, const char* id, uint8_t* b, uint32_t& size) {
                    return c.ATA_SMARTReadLog(id, 0x00, 0, b, size);
                }),
    };
}

// Cuts of a reply with a length field: 1 and 3 bytes, inside the field the
// framework reads, the header only, and short of the length field's own end.
struct NamedCut {
    const char* what;
    testsupport::ReplyCut cut;
};

std::vector<NamedCut> FieldCuts(uint32_t insideField, uint32_t header, uint32_t beforeLengthEnd)
{
    return {{"Cut1", {1, 0}},
            {"Cut3", {3, 0}},
            {"InsideTheField", {0, insideField}},
            {"HeaderOnly", {0, header}},
            {"BeforeTheLengthFieldsEnd", {0, beforeLengthEnd}}};
}

// Cuts of a reply of fixed length: 1 and 3 bytes, inside the firmware
// revision of IDENTIFY DEVICE (words 23-26), all but one byte.
const std::vector<NamedCut> kFixedCuts = {
    {"Cut1", {1, 0}}, {"Cut3", {3, 0}}, {"InsideTheField", {0, 50}}, {"AllButOne", {0, 1}}};

std::vector<CutRead> Rows()
{
    const Route ctrl0Sas{"Ctrl0", kCtrl0Sas, "ctrl0bay0", true};
    const Route hbaSas{"Hba0", kHbaSas, "hba0disk0", false};
    const Route nvme{"Nvme0", kNvme, "nvme0/0:0:0", false};
    const Route genericSas{"Sas0", kGenericSas, "disk0", false};
    const Route ctrl0Sata{"Ctrl0", kCtrl0Sata, "ctrl0bay1", true};
    const Route hbaSata{"Hba0", kHbaSata, "hba0sata0", false};
    const Route direct{"Ahci0", kDirectAta, "ata0", false};

    struct Group {
        DriveRead read;
        std::vector<Route> routes;
        std::vector<NamedCut> cuts;
    };
    std::vector<Group> groups = {
        // The product revision lies at 32-35; the additional length at 4.
        {kStandardInquiry, {ctrl0Sas, hbaSas, nvme, genericSas}, FieldCuts(34, 5, 4)},
        // The serial number from byte 4, the page length at 2-3.
        {VitalPage("SerialNumberPage", 0x80, 64), {ctrl0Sas, hbaSas, nvme}, FieldCuts(6, 4, 3)},
        // The activation bits at byte 12.
        {VitalPage("ExtendedInquiryPage", 0x86, 64), {hbaSas}, FieldCuts(12, 4, 3)},
        // The buffer size at 10-11.
        {VitalPage("DownloadPage", 0xD0, 60), {hbaSas}, FieldCuts(11, 4, 3)},
        // The download bits at byte 22, the mode data length at 0-1 of an
        // 8-byte header.
        {kDownloadModePage, {hbaSas}, FieldCuts(22, 8, 1)},
        {kBufferDescriptor, {hbaSas}, {{"Cut1", {1, 0}}, {"Cut3", {3, 0}}}},
    };
    for (const DriveRead& read : AtaReads(false)) groups.push_back({read, {ctrl0Sata, hbaSata}, kFixedCuts});
    for (const DriveRead& read : AtaReads(true)) groups.push_back({read, {direct}, kFixedCuts});

    std::vector<CutRead> rows;
    for (const Group& group : groups) {
        for (const Route& route : group.routes) {
            for (const NamedCut& cut : group.cuts) {
                const std::string name = std::string(group.read.what) + "On" + route.what + cut.what;
                rows.push_back({name, group.read, route, cut.cut});
            }
        }
    }
    return rows;
}

class CutDriveReads : public ExternalAttributesMachine, public ::testing::WithParamInterface<CutRead> {};

TEST_P(CutDriveReads, TheReadIsWholeOrFails)
{
    const CutRead& row = GetParam();
    // hba0's SAS disk has the download mode page too.
    Load([](Description& d) { Device(d, "hba0disk0")["downloadModePage"] = {{"tfwdl", true}}; });
    if (HasFatalFailure()) return;

    std::vector<uint8_t> whole;
    uint32_t wholeSize = 0;
    ASSERT_TRUE(row.read.read(*cache_, row.route.id, whole, wholeSize)) << "the read fails uncut";
    const std::vector<sim::RequestRecord> uncut = plat::test::requestLog().entries();
    ASSERT_FALSE(uncut.empty());
    ASSERT_EQ(uncut.back().command, row.read.command);
    const uint32_t replyLength = uncut.back().dataIn.length;
    ASSERT_GT(replyLength, row.cut.keep) << "a cut that leaves the reply whole";

    plat::test::requestLog().clear();
    commandLog_.clear();
    const uint32_t bytesOff = row.cut.BytesOff(replyLength);
    testsupport::CutReply(row.route.target, row.read.command, 1, bytesOff);
    std::vector<uint8_t> buffer;
    uint32_t size = 0;
    const bool read = row.read.read(*cache_, row.route.id, buffer, size);

    const std::vector<sim::RequestRecord> sent = plat::test::requestLog().entries();
    ASSERT_FALSE(sent.empty());
    EXPECT_FALSE(sent.front().fault.empty()) << "the fault did not act";
    EXPECT_EQ(sent.front().dataIn.length + bytesOff, replyLength) << "the fault did not cut the reply";
    EXPECT_EQ(read, row.route.resent) << commandLog_.text();
    if (read) {
        // Sent again as asked the first time, and read whole.
        EXPECT_EQ(buffer, whole);
        EXPECT_EQ(size, wholeSize);
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[1].transferLength, sent[0].transferLength);
    } else {
        EXPECT_EQ(sent.size(), 1u);
        if (row.read.reportsSize) EXPECT_EQ(size, 0u);
        EXPECT_NE(commandLog_.text().find(" reply cut short, " + std::to_string(replyLength - bytesOff) + " of "),
                  std::string::npos)
            << commandLog_.text();
    }
}

INSTANTIATE_TEST_SUITE_P(Drives, CutDriveReads, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<CutRead>& info) { return info.param.name; });

}  // namespace
}  // namespace externaltest

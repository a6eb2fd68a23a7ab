// A SAS solid-state drive's logs behind a CSMI adapter: the pages it lists,
// its wear page, the endurance trip and power cycles of its informational
// exceptions page, the estimate made from them, what a failed read leaves
// out, and a wear page longer than the reader's buffer.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "extended_info_machine.h"
#include "support/hex_text.h"
#include "support/reply_decoder.h"
#include "velk/commands/ReadWLLPage.h"

namespace {

using namespace drivetest;
using Attributes = std::map<std::string, std::string>;

class SasSsdLogs : public ExtendedInfoMachine {};

// What a drive listing 00h, 2Fh and 36h, with 300 hours and 12.34 percent
// used on a log that is not full, no exception and 500 power cycles, shows.
Attributes Healthy()
{
    return {
        {ATTR_NAME_EXINFO_SUPPORTED_LOG_PAGE_LIST, "00 2f 36 "},
        {ATTR_NAME_EXINFO_POWER_ON_HOURS, "300"},
        {ATTR_NAME_EXINFO_SSD_UTILIZATION, "12.340000"},
        {ATTR_NAME_EXINFO_LOG_FULL, "ATTR_VALUE_EXINFO_LOG_FULL_FALSE"},
        {ATTR_NAME_EXINFO_SUPPORTED, "ATTR_VALUE_EXINFO_SUPPORTED_TRUE"},
        {ATTR_NAME_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT, "ATTR_VALUE_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT_FALSE"},
        {ATTR_NAME_EXINFO_POWER_CYCLES, "500"},
        {ATTR_NAME_EXINFO_SSD_REMAINING_DAYS_UNTIL_WEAROUT, "88"},
        {ATTR_NAME_EXINFO_HAS_56DAY_WARNING, "ATTR_VALUE_EXINFO_HAS_56DAY_WARNING_FALSE"},
        {ATTR_NAME_EXINFO_HAS_UTILIZATION_WARNING, ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_NONE},
    };
}

const char kHealthyWear[] = R"("wear":{"powerOnHours":300,"utilization":1234})";
const char kNoEstimate[] = "";

Attributes With(Attributes attributes, const Attributes& changes)
{
    for (const auto& [name, value] : changes) {
        if (value == kNoEstimate) {
            attributes.erase(name);
        } else {
            attributes[name] = value;
        }
    }
    return attributes;
}

// The estimate's three attributes left out.
const Attributes kWithoutEstimate = {{ATTR_NAME_EXINFO_SSD_REMAINING_DAYS_UNTIL_WEAROUT, kNoEstimate},
                                     {ATTR_NAME_EXINFO_HAS_56DAY_WARNING, kNoEstimate},
                                     {ATTR_NAME_EXINFO_HAS_UTILIZATION_WARNING, kNoEstimate}};

Attributes Merge(Attributes a, const Attributes& b)
{
    a.insert(b.begin(), b.end());
    return a;
}

// The drive's own wear page given as bytes: 300 hours and 12.34 percent used,
// with these two bytes at 28-29.
std::string RawWearPage(uint8_t byte28, uint8_t byte29)
{
    return R"(,"rawReplies":{"logPages":{"36":")" + testsupport::hexText(WearPage(300, 1234, byte28, byte29)) +
           R"("}})";
}

// The hexadecimal bytes of the dump line that follows `heading` in sg_logs'
// output.
std::vector<uint8_t> DumpAfter(const std::string& out, const std::string& heading)
{
    std::vector<uint8_t> bytes;
    const std::size_t at = out.find(heading);
    if (at == std::string::npos) {
        return bytes;
    }
    const std::size_t start = out.find('\n', at) + 1;
    std::istringstream line(out.substr(start, out.find('\n', start) - start));
    std::string offset;
    line >> offset;
    for (std::string text; line >> text;) {
        bytes.push_back(static_cast<uint8_t>(std::stoul(text, nullptr, 16)));
    }
    return bytes;
}

// sg_logs, a reader no one here wrote, decodes the LOG SENSE replies the read
// received (the supported pages and the informational exceptions page): the
// pages listed, the endurance trip of parameter 0000h and the power cycles
// of parameter 0004h it finds are those the drive's attributes show.
void ExpectSgLogsReadsTheSameBytes(const DevicePtr& drive)
{
    const Attributes held = ExtendedAttributes(drive);
    for (const sim::RequestRecord& record : plat::test::requestLog().entries()) {
        if (record.command != "LOG SENSE" || record.scsiStatus != uint8_t{0} || record.dataIn.length == 0) {
            continue;
        }
        const uint8_t page = record.cdb.at(2) & 0x3F;
        const unsigned pointer = record.cdb.at(5) << 8 | record.cdb.at(6);
        if (page != 0x00 && page != 0x2F) {
            continue;
        }
        const testsupport::Decoded decoded = testsupport::decodeReply("sg_logs", {"--in={}", "--raw"}, record.dataIn.head);
        ASSERT_TRUE(decoded.ran);
        const std::vector<uint8_t>& reply = record.dataIn.head;
        if (reply.size() >= 4u + (reply[2] << 8 | reply[3])) {
            EXPECT_EQ(decoded.err, "");  // (a reply cut to its allocation length draws a note)
        }
        if (page == 0x00) {
            std::string list;
            std::istringstream lines(decoded.out);
            for (std::string line; std::getline(lines, line);) {
                if (line.rfind("    0x", 0) == 0) {
                    list += line.substr(6, 2) + " ";
                }
            }
            EXPECT_EQ(list, Held(held, ATTR_NAME_EXINFO_SUPPORTED_LOG_PAGE_LIST)) << decoded.out;
        } else if (pointer == 0) {
            const bool tripped = decoded.out.find("IE asc = 0x5d, ascq = 0x73") != std::string::npos;
            EXPECT_EQ(Held(held, ATTR_NAME_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT),
                      tripped ? "ATTR_VALUE_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT_TRUE"
                              : "ATTR_VALUE_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT_FALSE")
                << decoded.out;
        } else {
            const std::vector<uint8_t> parameter = DumpAfter(decoded.out, "parameter code = 0x4,");
            ASSERT_EQ(parameter.size(), 8u) << decoded.out;
            const uint32_t cycles = uint32_t{parameter[4]} << 24 | parameter[5] << 16 | parameter[6] << 8 | parameter[7];
            EXPECT_EQ(Held(held, ATTR_NAME_EXINFO_POWER_CYCLES), std::to_string(cycles)) << decoded.out;
        }
    }
}

TEST_F(SasSsdLogs, TheLogsGiveTheDrivesWearAndEstimate)
{
    struct Case {
        const char* label;
        std::string logPages;
        Attributes changes;
        std::string more = "";  // further members of the drive
    };
    const std::string cycles = R"("powerCycles":500,)";
    const Case cases[] = {
        {"a healthy drive", cycles + kHealthyWear, {}},
        {"more pages listed",
         cycles + R"("pages":["00","02","03","0D","2F","36"],)" + kHealthyWear,
         {{ATTR_NAME_EXINFO_SUPPORTED_LOG_PAGE_LIST, "00 02 03 0d 2f 36 "}}},
        {"a worn drive with a full log",
         cycles + R"("wear":{"powerOnHours":20000,"utilization":9650,"full":true})",
         {{ATTR_NAME_EXINFO_POWER_ON_HOURS, "20000"},
          {ATTR_NAME_EXINFO_SSD_UTILIZATION, "96.500000"},
          {ATTR_NAME_EXINFO_LOG_FULL, "ATTR_VALUE_EXINFO_LOG_FULL_TRUE"},
          {ATTR_NAME_EXINFO_SSD_REMAINING_DAYS_UNTIL_WEAROUT, "30"},
          {ATTR_NAME_EXINFO_HAS_56DAY_WARNING, "ATTR_VALUE_EXINFO_HAS_56DAY_WARNING_TRUE"},
          {ATTR_NAME_EXINFO_HAS_UTILIZATION_WARNING, ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_5PERCENT}}},
        {"the endurance limit met",
         cycles + R"("exceptionAsc":"5D","exceptionAscq":"73",)" + kHealthyWear,
         Merge(kWithoutEstimate, {{ATTR_NAME_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT,
                                   "ATTR_VALUE_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT_TRUE"}})},
        {"another impending failure", cycles + R"("exceptionAsc":"5D","exceptionAscq":"72",)" + kHealthyWear, {}},
        {"no informational exceptions page",
         cycles + R"("pages":["00","36"],)" + kHealthyWear,
         {{ATTR_NAME_EXINFO_SUPPORTED_LOG_PAGE_LIST, "00 36 "},
          {ATTR_NAME_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT, kNoEstimate},
          {ATTR_NAME_EXINFO_POWER_CYCLES, kNoEstimate}}},
        {"no wear page",
         cycles.substr(0, cycles.size() - 1),
         Merge(kWithoutEstimate, {{ATTR_NAME_EXINFO_SUPPORTED_LOG_PAGE_LIST, "00 2f "},
                                  {ATTR_NAME_EXINFO_SUPPORTED, "ATTR_VALUE_EXINFO_SUPPORTED_FALSE"},
                                  {ATTR_NAME_EXINFO_POWER_ON_HOURS, kNoEstimate},
                                  {ATTR_NAME_EXINFO_SSD_UTILIZATION, kNoEstimate},
                                  {ATTR_NAME_EXINFO_LOG_FULL, kNoEstimate}})},
        // Only FFFFh at 28-29 says the log is full: neither byte alone does.
        {"a wear page with FFh 00h at 28-29", cycles.substr(0, cycles.size() - 1), {}, RawWearPage(0xFF, 0x00)},
        {"a wear page with 00h FFh at 28-29", cycles.substr(0, cycles.size() - 1), {}, RawWearPage(0x00, 0xFF)},
        {"a wear page with FFh FFh at 28-29", cycles.substr(0, cycles.size() - 1),
         {{ATTR_NAME_EXINFO_LOG_FULL, "ATTR_VALUE_EXINFO_LOG_FULL_TRUE"}}, RawWearPage(0xFF, 0xFF)},
        // The count is unsigned: past 2^31 it does not turn negative.
        {"many power cycles", R"("powerCycles":2147483648,)" + std::string(kHealthyWear),
         {{ATTR_NAME_EXINFO_POWER_CYCLES, "2147483648"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const DevicePtr drive = CsmiDrive(SasSsd(c.logPages, c.more));
        ASSERT_TRUE(drive) << c.label;
        EXPECT_EQ(drive->GetAttributeText(ATTR_NAME_INTERFACE), ATTR_VALUE_INTERFACE_SAS_SSD) << c.label;
        Read(drive);
        EXPECT_EQ(ExtendedAttributes(drive), With(Healthy(), c.changes)) << c.label;
        ExpectSgLogsReadsTheSameBytes(drive);
        plat::test::resetMachine();
    }
}

// Each failed LOG SENSE leaves out only what it would have given; the
// reads go in the order of the list, the wear page, parameter 0 and 4.
TEST_F(SasSsdLogs, AFailedReadLeavesOutWhatDependsOnIt)
{
    struct Case {
        unsigned nth;
        Attributes expected;
    };
    const Case cases[] = {
        {1, {}},
        {2, Merge(kWithoutEstimate, {{ATTR_NAME_EXINFO_SUPPORTED, "ATTR_VALUE_EXINFO_SUPPORTED_FALSE"},
                                     {ATTR_NAME_EXINFO_POWER_ON_HOURS, kNoEstimate},
                                     {ATTR_NAME_EXINFO_SSD_UTILIZATION, kNoEstimate},
                                     {ATTR_NAME_EXINFO_LOG_FULL, kNoEstimate}})},
        {3, {{ATTR_NAME_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT, kNoEstimate}}},
        {4, {{ATTR_NAME_EXINFO_POWER_CYCLES, kNoEstimate}}},
    };
    for (const Case& c : cases) {
        const DevicePtr drive = CsmiDrive(SasSsd(std::string(R"("powerCycles":500,)") + kHealthyWear));
        ASSERT_TRUE(drive);
        discoverytest::FailCommand(kDriveTarget, "LOG SENSE", c.nth);
        Read(drive);
        const Attributes expected = c.nth == 1 ? Attributes() : With(Healthy(), c.expected);
        EXPECT_EQ(ExtendedAttributes(drive), expected) << "LOG SENSE " << c.nth << " failing";
        EXPECT_EQ(discoverytest::SentTo(kDriveTarget).size(), c.nth == 1 ? 1u : 4u) << "nothing is retried";
        plat::test::resetMachine();
    }
}

// On a plain adapter the drive is its own disk node, whose pass-through
// carries each command's time-out: every read waits 15 seconds.
TEST_F(SasSsdLogs, EachReadWaitsFifteenSeconds)
{
    root_ = (new Schema::ModRoot())->GetSharedThis();
    Load({discoverytest::GenericAdapter(discoverytest::ScsiTarget(
        0, R"("rotationRate":1,)" + discoverytest::Identity("SSD0001", kDriveAddress) + R"(,"logPages":{"powerCycles":500,)" +
               kHealthyWear + "}"))});
    const DevicePtr drive = OnlyDrive();
    ASSERT_TRUE(drive);
    Read(drive);
    EXPECT_EQ(ExtendedAttributes(drive), Healthy());
    std::vector<std::optional<uint32_t>> timeouts;
    for (const sim::RequestRecord& record : plat::test::requestLog().entries()) {
        if (record.command == "LOG SENSE") {
            timeouts.push_back(record.timeoutSeconds);
        }
    }
    EXPECT_EQ(timeouts, std::vector<std::optional<uint32_t>>(4, 15u));
}

// The drive offers a wear page of 4096 bytes, as much as the command asks
// for; only the 260 bytes of the reader's buffer come back.
TEST_F(SasSsdLogs, AWearPageLongerThanTheBufferStopsAtTheBuffer)
{
    const DevicePtr drive =
        CsmiDrive(SasSsd(R"("powerCycles":500,"wear":{"powerOnHours":300,"utilization":1234,"pageLength":4096})"));
    ASSERT_TRUE(drive);
    Read(drive);
    EXPECT_EQ(ExtendedAttributes(drive), Healthy());
    const std::vector<sim::RequestRecord> log = plat::test::requestLog().entries();
    ASSERT_EQ(log.size(), 4u);
    const sim::RequestRecord& wear = log[1];
    EXPECT_EQ(wear.cdb, (std::vector<uint8_t>{0x4D, 0, 0x76, 0, 0, 0, 0, 0x10, 0x00, 0})) << "4096 bytes asked";
    EXPECT_EQ(wear.transferLength, 260u);
    EXPECT_EQ(wear.dataIn.length, 260u);

    // The same read into a buffer with room behind it: nothing lands there.
    std::vector<uint8_t> memory(4096, 0xEE);
    ReadWLLPage read(memory.data());
    ASSERT_TRUE(read.Send(static_cast<Schema::NonKorvexPhysicalDrive&>(*drive)));
    EXPECT_EQ(memory[0], 0x36);
    EXPECT_EQ(memory[2] << 8 | memory[3], 4092) << "the page's own length";
    EXPECT_EQ(std::vector<uint8_t>(memory.begin() + 260, memory.end()), std::vector<uint8_t>(4096 - 260, 0xEE));
}

}  // namespace

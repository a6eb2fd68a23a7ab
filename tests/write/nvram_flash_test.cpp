// The NVRAM flash and read on ctrl0 of the sample machine, whose NVRAMs sit
// at I2C ids 4 and 5 (buses 0 and 1) and 6 (write-protected): the image
// written and read back through the controller, the selectors and lengths
// the controller was sent, and the file a read fills.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "controller_flash_machine.h"
#include "velk/core/Filter.h"
#include "velk/operations/write/ReadNVRAM.h"
#include "velk/operations/write/WriteFlashNVRAM.h"

namespace {

using flashtest::Arguments;

constexpr const char* kNvramWrite = "BMIC WRITE 0x46";
constexpr const char* kNvramRead = "BMIC READ 0x46";

std::vector<uint8_t> Bytes(const sim::RequestRecord& record, std::size_t first, std::size_t count)
{
    return {record.cdb.begin() + static_cast<long>(first), record.cdb.begin() + static_cast<long>(first + count)};
}

std::vector<uint8_t> FileBytes(const char16_t* path)
{
    std::vector<uint8_t> bytes;
    FILE* stream = _wfopen(path, u"rb");
    if (stream == nullptr) return bytes;
    int c;
    while ((c = std::fgetc(stream)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(stream);
    return bytes;
}

class NvramFlash : public raidtest::RaidMachine {
protected:
    void SetUp() override
    {
        Load({raidtest::Disk(0)}, {}, {{"nvrams", R"([{"id":4},{"id":5},{"id":6,"writeProtected":true}])"}});
        plat::test::requestLog().clear();
    }

    Core::OperationReturn Write(const Arguments& arguments)
    {
        Operations::WriteFlashNVRAM operation;
        flashtest::AddArguments(operation, arguments);
        return operation.visit(*Controller());
    }

    Core::OperationReturn Read(const Arguments& arguments)
    {
        Operations::ReadNVRAM operation;
        flashtest::AddArguments(operation, arguments);
        return operation.visit(*Controller());
    }

    static Arguments WriteArguments(const std::vector<uint8_t>& image, unsigned id)
    {
        Arguments arguments = flashtest::InMemory(image);
        arguments.emplace_back(ATTR_NAME_BMIC_I2C_ID, std::to_string(id));
        return arguments;
    }

    static std::vector<uint8_t> Nvram(uint8_t id)
    {
        return flashtest::SimulatedCtrl0()->flashStore().nvram(id).value_or(std::vector<uint8_t>{});
    }
};

TEST_F(NvramFlash, WritesTheImageAndVerifiesItWithReadBackOfImageSize)
{
    struct Case {
        unsigned id;
        std::size_t size;
    };
    for (const Case& c : {Case{4, 256}, Case{5, 100}, Case{4, 1}}) {
        SCOPED_TRACE(std::to_string(c.id) + "/" + std::to_string(c.size));
        plat::test::requestLog().clear();
        const std::vector<uint8_t> image = flashtest::Image(c.size, static_cast<uint8_t>(c.size));
        const Core::OperationReturn result = Write(WriteArguments(image, c.id));
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
        const std::vector<uint8_t> kept = Nvram(static_cast<uint8_t>(c.id));
        ASSERT_EQ(kept.size(), 256u);
        EXPECT_EQ(std::vector<uint8_t>(kept.begin(), kept.begin() + static_cast<long>(c.size)), image);

        const std::vector<sim::RequestRecord> writes = flashtest::Records(kNvramWrite);
        const std::vector<sim::RequestRecord> reads = flashtest::Records(kNvramRead);
        ASSERT_EQ(writes.size(), 1u);
        ASSERT_EQ(reads.size(), 1u);
        const auto id = static_cast<uint8_t>(c.id);
        const auto high = static_cast<uint8_t>(c.size >> 8), low = static_cast<uint8_t>(c.size);
        EXPECT_EQ(Bytes(writes[0], 2, 4), (std::vector<uint8_t>{id, 0x01, 0x00, 0x00}));
        EXPECT_EQ(Bytes(writes[0], 7, 2), (std::vector<uint8_t>{high, low}));
        EXPECT_EQ(Bytes(reads[0], 2, 4), (std::vector<uint8_t>{id, 0x00, 0x00, 0x00}));
        EXPECT_EQ(Bytes(reads[0], 7, 2), (std::vector<uint8_t>{high, low}));
    }
}

TEST_F(NvramFlash, AnNvramThatKeepsOtherBytesFailsTheVerification)
{
    const Core::OperationReturn result = Write(WriteArguments(flashtest::Image(256), 6));

    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_FAILURE);
    EXPECT_EQ(flashtest::Records(kNvramRead).size(), 1u);
    EXPECT_EQ(Nvram(6), std::vector<uint8_t>(256, 0));
}

TEST_F(NvramFlash, AFailedWriteIsNotReadBack)
{
    raidtest::FailCtrl0Command(kNvramWrite);

    const Core::OperationReturn result = Write(WriteArguments(flashtest::Image(256), 4));

    EXPECT_NE(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
    EXPECT_TRUE(flashtest::Records(kNvramRead).empty());
}

TEST_F(NvramFlash, RefusedImagesAndIdsSendNothingAndNameNoArgument)
{
    // Only the two families that always carry one reach the NVRAM at id 8.
    Controller()->AddAttribute(Common::pair<std::string, Core::AttributeValue>(
        ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY, Core::AttributeValue(std::string(ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_GRATCHEL))));
    const std::vector<uint8_t> image = flashtest::Image(300);
    const std::string address = std::to_string(reinterpret_cast<uintptr_t>(image.data()));
    struct Case {
        std::string address;
        std::string size;
        std::string id;
    };
    for (const Case& c : {Case{address, "0", "4"}, Case{address, "-1", "4"}, Case{address, "257", "4"},
                          Case{"0", "16", "4"}, Case{address, "16", "8"}}) {
        SCOPED_TRACE(c.address + "/" + c.size + "/" + c.id);
        const Core::OperationReturn result = Write(
            {{ATTR_NAME_BUFFER_ADDRESS, c.address}, {ATTR_NAME_BUFFER_SIZE, c.size}, {ATTR_NAME_BMIC_I2C_ID, c.id}});
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_ARGUMENT_INVALID);
        EXPECT_FALSE(result.HasAttribute(ATTR_NAME_ARGUMENT_NAME));
    }
    EXPECT_TRUE(flashtest::WritesSent().empty());
    EXPECT_TRUE(flashtest::Records(kNvramRead).empty());
}

TEST_F(NvramFlash, MissingArgumentsNameTheLastOneMissing)
{
    struct Case {
        Arguments arguments;
        std::string missing;
    };
    const std::vector<uint8_t> image = flashtest::Image(16);
    for (const Case& c : {Case{{}, ATTR_NAME_BMIC_I2C_ID}, Case{flashtest::InMemory(image), ATTR_NAME_BMIC_I2C_ID},
                          Case{{{ATTR_NAME_BMIC_I2C_ID, "4"}}, ATTR_NAME_BUFFER_SIZE}}) {
        SCOPED_TRACE(c.missing);
        const Core::OperationReturn result = Write(c.arguments);
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_ARGUMENT_MISSING);
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_ARGUMENT_NAME), c.missing);
    }
    for (const Case& c : {Case{{{ATTR_NAME_BMIC_I2C_ID, "4"}}, ATTR_NAME_OUTPUT_FILE_NAME},
                          Case{{{ATTR_NAME_OUTPUT_FILE_NAME, "C:\\nvram.bin"}}, ATTR_NAME_BMIC_I2C_ID}}) {
        SCOPED_TRACE(c.missing);
        const Core::OperationReturn result = Read(c.arguments);
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_ARGUMENT_MISSING);
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_ARGUMENT_NAME), c.missing);
    }
    EXPECT_TRUE(flashtest::Records(kNvramRead).empty());
    EXPECT_TRUE(flashtest::WritesSent().empty());
}

TEST_F(NvramFlash, ReadFillsTheFileWithTheNvramsBytes)
{
    const std::vector<uint8_t> image = flashtest::Image(256, 9);
    ASSERT_EQ(Write(WriteArguments(image, 5)).GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
    plat::test::requestLog().clear();

    const Core::OperationReturn result =
        Read({{ATTR_NAME_OUTPUT_FILE_NAME, "C:\\nvram.bin"}, {ATTR_NAME_BMIC_I2C_ID, "5"}});

    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
    EXPECT_EQ(FileBytes(u"C:\\nvram.bin"), image);
    const std::vector<sim::RequestRecord> reads = flashtest::Records(kNvramRead);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(Bytes(reads[0], 2, 4), (std::vector<uint8_t>{0x05, 0x00, 0x00, 0x00}));
    EXPECT_EQ(Bytes(reads[0], 7, 2), (std::vector<uint8_t>{0x01, 0x00}));
}

TEST_F(NvramFlash, AFileThatCannotBeCreatedOrWrittenWholeFailsWithItsErrorNumber)
{
    sim::Fault shortWrite;
    shortWrite.match.object = "C:\\short.bin";
    shortWrite.match.command = "fwrite";
    shortWrite.match.nth = 1;
    shortWrite.action.kind = sim::FaultAction::Kind::ShortAnswer;
    shortWrite.action.bytes = 56;
    shortWrite.action.error = ENOSPC;
    plat::test::faults().add(shortWrite);
    struct Case {
        const char* file;
        int error;
    };
    for (const Case& c : {Case{"C:\\absent\\nvram.bin", ENOENT}, Case{"C:\\short.bin", ENOSPC}}) {
        SCOPED_TRACE(c.file);
        const Core::OperationReturn result = Read({{ATTR_NAME_OUTPUT_FILE_NAME, c.file}, {ATTR_NAME_BMIC_I2C_ID, "4"}});
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_FAILURE);
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_OPERATION_FAILURE_REASON_ERRNO), std::to_string(c.error));
    }
    EXPECT_EQ(FileBytes(u"C:\\short.bin").size(), 200u);
}

TEST_F(NvramFlash, AnIdWithoutAnNvramIsRefusedByTheController)
{
    const Core::OperationReturn result = Read({{ATTR_NAME_OUTPUT_FILE_NAME, "C:\\nvram.bin"}, {ATTR_NAME_BMIC_I2C_ID, "7"}});

    EXPECT_NE(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
    EXPECT_TRUE(FileBytes(u"C:\\nvram.bin").empty());
}

// The I2C ids a capability offers; "none found" when it offers nothing.
std::vector<std::string> OfferedIds(Core::Capability& root)
{
    if (root.HasAttribute(ATTR_NAME_UNAVAILABLE_REASON)) return {root.GetAttributeText(ATTR_NAME_UNAVAILABLE_REASON)};
    std::vector<std::string> ids;
    for (auto it = root.BeginChildren(); it != root.EndChildren(); ++it) {
        if ((*it)->GetAttributeText(ATTR_NAME_ATTRIBUTE_NAME) != ATTR_NAME_BMIC_I2C_ID) continue;
        for (auto id = (*it)->BeginChildren(); id != (*it)->EndChildren(); ++id) {
            ids.push_back((*id)->GetAttributeText(ATTR_NAME_BMIC_I2C_ID));
        }
    }
    return ids;
}

class NvramOffer : public raidtest::RaidMachine {};

TEST_F(NvramOffer, TheIdsOfferedAreTheBusesNvramsAndOnTwoFamiliesId8)
{
    struct Case {
        std::string nvrams;
        std::string family;
        std::vector<std::string> written;
        std::vector<std::string> read;
    };
    const std::vector<std::string> none = {ATTR_VALUE_UNAVAILABLE_REASON_NVRAM_NOT_FOUND};
    for (const Case& c : {Case{R"([{"id":5},{"id":9}])", ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_BREVINO, {"5"}, {"5"}},
                          Case{R"([{"id":4},{"id":5}])", ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_GRATCHEL, {"4", "5"}, {"4", "5"}},
                          Case{"[]", ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_GRATCHEL, none, none},
                          Case{"[]", ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY, {"8"}, none}}) {
        SCOPED_TRACE(c.nvrams + " " + c.family);
        Load({raidtest::Disk(0)}, {}, {{"nvrams", c.nvrams}});
        Controller()->AddAttribute(Common::pair<std::string, Core::AttributeValue>(
            ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY, Core::AttributeValue(c.family)));
        Operations::WriteFlashNVRAM write;
        Operations::ReadNVRAM read;
        EXPECT_EQ(OfferedIds(*write.GetCapability(Controller())), c.written);
        EXPECT_EQ(OfferedIds(*read.GetCapability(Controller())), c.read);
        plat::test::resetMachine();
    }
}

// What the write and the read filters answer for ctrl0 ("" when allowed):
// the controller's status first, then its firmware family, for the read its
// firmware version, then whether a bus reports an NVRAM.
TEST_F(NvramOffer, TheFiltersCheckStatusFamilyFirmwareAndTheNvramsFound)
{
    struct Case {
        const char* what;
        std::string nvrams;
        std::string family;  // empty: none
        std::string firmware;  // empty: none
        bool statusOk;
        std::string write;
        std::string read;
    };
    const std::string one = R"([{"id":4}])";
    const std::string brevino = ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_BREVINO;
    const std::string notSupported = ATTR_VALUE_UNAVAILABLE_REASON_OPERATION_NOT_SUPPORTED;
    const std::string upgrade = ATTR_VALUE_UNAVAILABLE_REASON_REQUIRE_CONTROLLER_FIRMWARE_UPGRADE;
    const std::string notFound = ATTR_VALUE_UNAVAILABLE_REASON_NVRAM_NOT_FOUND;
    const std::string statusNotOk = ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_STATUS_NOT_OK;
    const std::vector<Case> cases = {
        {"an NVRAM on a listed family", one, brevino, "1.50", true, "", ""},
        {"each listed family", one, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_GRATCHEL, "1.50", true, "", ""},
        {"each listed family", one, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_SULVANE, "1.50", true, "", ""},
        {"a status not OK comes first", one, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_ZMX_DRAVIK, "0.01", false,
         statusNotOk, statusNotOk},
        {"another family, before the firmware", one, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_ZMX_DRAVIK, "0.01", true,
         notSupported, notSupported},
        {"no family", one, "", "1.50", true, notSupported, notSupported},
        {"firmware below 0.02", one, brevino, "0.01", true, "", upgrade},
        {"firmware 0.02", one, brevino, "0.02", true, "", ""},
        {"a firmware text without a number", one, brevino, "unknown", true, "", upgrade},
        // Only a leading decimal number counts: no hexadecimal, infinity or
        // not-a-number text passes as a version.
        {"a hexadecimal firmware text", one, brevino, "0x1", true, "", upgrade},
        {"an infinite firmware text", one, brevino, "inf", true, "", upgrade},
        {"a not-a-number firmware text", one, brevino, "nan", true, "", upgrade},
        {"no firmware version", one, brevino, "", true, "", ""},
        {"firmware below 0.02 before the NVRAMs", "[]", brevino, "0.01", true, notFound, upgrade},
        {"no NVRAM", "[]", brevino, "1.50", true, notFound, notFound},
        {"only the fixed NVRAM of its family", "[]", ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY, "1.50", true, "",
         notFound},
    };
    std::string loaded = "none";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + c.nvrams + " " + c.family + " " + c.firmware);
        if (c.nvrams != loaded) {
            plat::test::resetMachine();
            Load({raidtest::Disk(0)}, {}, {{"nvrams", c.nvrams}});
            loaded = c.nvrams;
        }
        const raidtest::DevicePtr controller = Controller();
        ASSERT_TRUE(controller);
        flashtest::SetText(controller, ATTR_NAME_STATUS, c.statusOk ? ATTR_VALUE_STATUS_OK : ATTR_VALUE_STATUS_NOT_OK);
        flashtest::SetText(controller, ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY, c.family);
        flashtest::SetText(controller, ATTR_NAME_FIRMWARE_VERSION, c.firmware);
        const Core::FilterReturn write = Core::ApplyFilter(Operations::WriteFlashNVRAM().GetFilter(), controller);
        const Core::FilterReturn read = Core::ApplyFilter(Operations::ReadNVRAM().GetFilter(), controller);
        EXPECT_EQ(write.available, c.write.empty());
        EXPECT_EQ(write.GetAttributeText(ATTR_NAME_UNAVAILABLE_REASON), c.write);
        EXPECT_EQ(read.available, c.read.empty());
        EXPECT_EQ(read.GetAttributeText(ATTR_NAME_UNAVAILABLE_REASON), c.read);
    }
}

}  // namespace

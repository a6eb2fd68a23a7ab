// The deferred-update status read on ctrl0's drives: the status block the
// simulated controller keeps for the drive named by its number, copied
// whole into the caller's buffer only after the controller answered, the
// argument errors that send nothing, and which drives the controller's
// deferred-update format version offers it to.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "buffer_argument_cases.h"
#include "controller_flash_machine.h"
#include "discovery/capability_text.h"
#include "velk/core/DeviceFinder.h"
#include "velk/core/Filter.h"
#include "velk/operations/write/SenseDeferredUpdate.h"
#include "velk/schema/PhysicalDrive.h"

namespace {

using flashtest::Arguments;
using raidtest::DevicePtr;
using Attribute = Common::pair<std::string, Core::AttributeValue>;
using StatusBlock = std::array<uint8_t, 156>;

constexpr const char* kSenseStatus = "BMIC READ 0x27";

std::string SataDisk(unsigned number)
{
    const std::string n = std::to_string(number);
    return R"({"name":"ctrl0sata)" + n + R"(","number":)" + n +
           R"(,"kind":"sataDisk","ata":{"model":"SIMSATA SSD 960GB","serial":"CTRLSATA)" + n +
           R"(","firmware":"SF01","worldWideName":"5002538E40A1B2)" + raidtest::Hex(number, 2) +
           R"(","solidState":true}})";
}

class DeferredUpdateSense : public raidtest::RaidMachine {
protected:
    // ctrl0 with SAS disks 5 and 300 and SATA disk 6, its deferred-update
    // format version (identify bytes 148-151) as given; none when empty.
    void LoadWithVersion(const std::string& version)
    {
        const std::string details = version.empty() ? "{}" : R"({"ddffVersion":")" + version + R"("})";
        Load({raidtest::Disk(5), raidtest::Disk(300), SataDisk(6)}, {},
             {{"maxPhysicalDrives", "512"}, {"identifyDetails", details}});
        plat::test::requestLog().clear();
    }

    void SetUp() override { LoadWithVersion("0102"); }

    DevicePtr Drive(unsigned number)
    {
        Core::DeviceFinder finder(Controller());
        finder.AddAttribute(Attribute(ATTR_NAME_DEVICE_NUMBER, Core::AttributeValue(std::to_string(number))));
        const DevicePtr drive = finder.Find(2);
        EXPECT_TRUE(drive) << "no drive " << number;
        return drive;
    }

    static Arguments Buffer(StatusBlock& block, std::size_t size = 156)
    {
        return {{ATTR_NAME_BUFFER_ADDRESS, std::to_string(reinterpret_cast<uintptr_t>(block.data()))},
                {ATTR_NAME_BUFFER_SIZE, std::to_string(size)}};
    }

    static Core::OperationReturn Sense(const DevicePtr& drive, const Arguments& arguments)
    {
        Operations::SenseDeferredUpdate operation;
        flashtest::AddArguments(operation, arguments);
        return drive ? operation.visit(*drive) : Core::OperationReturn();
    }

    static StatusBlock Untouched()
    {
        StatusBlock block;
        block.fill(0xA5);
        return block;
    }
};

TEST_F(DeferredUpdateSense, TheStatusBlockOfTheNamedDriveFillsTheBuffer)
{
    struct Case {
        unsigned number;
        uint8_t byte2;
        uint8_t byte9;
    };
    for (const Case& c : {Case{5, 0x05, 0x00}, Case{300, 0x2C, 0x01}}) {
        SCOPED_TRACE(c.number);
        plat::test::requestLog().clear();
        StatusBlock block = Untouched();
        EXPECT_EQ(Sense(Drive(c.number), Buffer(block)).GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
        const std::vector<sim::RequestRecord> sent = flashtest::Records(kSenseStatus);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(std::vector<uint8_t>(sent[0].cdb.begin() + 2, sent[0].cdb.begin() + 6),
                  (std::vector<uint8_t>{c.byte2, 0, 0, 0}));
        EXPECT_EQ(sent[0].cdb[9], c.byte9);
        EXPECT_EQ(sent[0].cdb[7] << 8 | sent[0].cdb[8], 156);
        EXPECT_EQ(sent[0].drive, c.number);
        ASSERT_EQ(sent[0].dataIn.length, 156u);
        EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.end()), sent[0].dataIn.head);
    }
}

TEST_F(DeferredUpdateSense, RefusedArgumentsAndFailedReadsLeaveTheBufferUntouched)
{
    StatusBlock block = Untouched();
    const std::string address = Buffer(block).front().second;
    flashtest::ExpectBufferCases(
        {
            {"", "", ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_BUFFER_SIZE},
            {"", "156", ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_BUFFER_ADDRESS},
            {address, "", ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_BUFFER_SIZE},
            {address, "155", ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_BUFFER_SIZE},
            {address, "157", ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_BUFFER_SIZE},
            {"0", "156", ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_BUFFER_ADDRESS},
            {"-4096", "156", ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_BUFFER_ADDRESS},
        },
        [this](const Arguments& arguments) { return Sense(Drive(5), arguments); });
    EXPECT_TRUE(flashtest::Records(kSenseStatus).empty());

    raidtest::FailCtrl0Command(kSenseStatus);
    const Core::OperationReturn failed = Sense(Drive(5), Buffer(block));
    EXPECT_NE(failed.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
    EXPECT_EQ(failed.GetAttributeText(ATTR_NAME_LOW_LEVEL_STATUS), "31");
    EXPECT_EQ(block, Untouched());
}

TEST_F(DeferredUpdateSense, TheFormatVersionDecidesWhichDrivesAreOffered)
{
    const char* const notAvailable = ATTR_VALUE_UNAVAILABLE_REASON_DDFF_VERSION_NOT_AVAILABLE;
    const char* const notSupported = ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_TYPE_NOT_SUPPORTED_BY_DDFF;
    struct Case {
        std::string version;   // the controller's identify bytes
        const char* replaced;  // a value set on the controller in place of the read one
        const char* sas;       // the reason for SAS drive 5; "" when offered
        const char* sata;      // the same for SATA drive 6
    };
    const Case cases[] = {
        {"", nullptr, notAvailable, notAvailable},
        {"0101", nullptr, "", notSupported},
        {"0201", nullptr, "", notSupported},
        {"0102", nullptr, "", ""},
        {"0202", nullptr, "", ""},
        {"0102", "ATTR_VALUE_DDFF_VERSION_SAS_AND_NVME", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version + (c.replaced ? " replaced" : ""));
        LoadWithVersion(c.version);
        if (c.replaced) Controller()->AddAttribute(Attribute(ATTR_NAME_DDFF_VERSION, std::string(c.replaced)));
        for (const auto& [number, reason] : {std::pair<unsigned, const char*>{5, c.sas}, {6, c.sata}}) {
            const Core::FilterReturn verdict =
                Core::ApplyFilter(Operations::SenseDeferredUpdate().GetFilter(), Drive(number));
            EXPECT_EQ(verdict.available, *reason == '\0') << number;
            EXPECT_EQ(verdict.GetAttributeText(ATTR_NAME_UNAVAILABLE_REASON), reason) << number;
        }
    }

    const DevicePtr loose(new Schema::PhysicalDrive("loose", 5, 0));
    const Core::FilterReturn verdict = Core::ApplyFilter(Operations::SenseDeferredUpdate().GetFilter(), loose);
    EXPECT_FALSE(verdict.available);
}

TEST_F(DeferredUpdateSense, TheBufferIsDescribedByItsAddressAndSize)
{
    Operations::SenseDeferredUpdate operation;
    const Common::shared_ptr<Core::Capability> root = operation.GetCapability(Drive(5));
    EXPECT_EQ(discoverytest::CapabilityText(*root), (std::vector<std::string>{std::string(ATTR_NAME_BUFFER_ADDRESS) + ": ",
                                                                             std::string(ATTR_NAME_BUFFER_SIZE) + ": "}));
    for (auto c = root->BeginChildren(); c != root->EndChildren(); ++c) {
        EXPECT_EQ((*c)->GetAttributeText(ATTR_NAME_INSTANCE_TYPE), ATTR_VALUE_INSTANCE_TYPE_NUMERIC);
        EXPECT_EQ((*c)->GetAttributeText(ATTR_NAME_INSTANCE_RANGE), ATTR_VALUE_INSTANCE_RANGE_OPEN);
        EXPECT_EQ((*c)->GetAttributeText(ATTR_NAME_CARDINALITY), ATTR_VALUE_CARDINALITY_SINGLE);
    }
}

}  // namespace

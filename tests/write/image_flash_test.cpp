// The cache-module and drive-carrier flashes on ctrl0 of the sample machine:
// the image each hands the controller in one command, kept byte-exact by the
// simulated controller under the command's selector and CDB byte 9, and the
// sizes and addresses they refuse before sending anything.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "controller_flash_machine.h"
#include "velk/core/DeviceFinder.h"
#include "velk/core/Filter.h"
#include "velk/operations/write/WriteFlashDriveDrayle.h"
#include "velk/operations/write/WriteFlashFBWC.h"
#include "velk/schema/PhysicalDrive.h"

namespace {

using flashtest::Arguments;
using raidtest::DevicePtr;
using ImageKey = sim::CissFlashStore::ImageKey;

constexpr const char* kFlashImage = "BMIC WRITE 0x6C";

class ImageFlash : public raidtest::RaidMachine {
protected:
    void SetUp() override
    {
        Load({raidtest::Disk(5), raidtest::Disk(300)}, {}, {{"maxPhysicalDrives", "512"}});
        plat::test::requestLog().clear();
    }

    DevicePtr Drive(unsigned number)
    {
        Core::DeviceFinder finder(Controller());
        finder.AddAttribute(Common::pair<std::string, Core::AttributeValue>(
            ATTR_NAME_DEVICE_NUMBER, Core::AttributeValue(std::to_string(number))));
        return finder.Find(2);
    }

    Core::OperationReturn FlashCacheModule(const Arguments& arguments)
    {
        Operations::WriteFlashFBWC operation;
        flashtest::AddArguments(operation, arguments);
        return operation.visit(*Controller());
    }

    Core::OperationReturn FlashCarrier(unsigned number, const Arguments& arguments)
    {
        Operations::WriteFlashDriveDrayle operation;
        flashtest::AddArguments(operation, arguments);
        const DevicePtr drive = Drive(number);
        EXPECT_TRUE(drive);
        return drive ? operation.visit(*drive) : Core::OperationReturn();
    }

    static std::map<ImageKey, std::vector<uint8_t>> Images()
    {
        return flashtest::SimulatedCtrl0()->flashStore().images();
    }
};

TEST_F(ImageFlash, TheCacheModuleImageGoesWholeInOneCommand)
{
    for (const std::size_t size : {std::size_t{1}, std::size_t{49152}, std::size_t{65535}}) {
        SCOPED_TRACE(size);
        plat::test::requestLog().clear();
        const std::vector<uint8_t> image = flashtest::Image(size, static_cast<uint8_t>(size));
        EXPECT_EQ(FlashCacheModule(flashtest::InMemory(image)).GetAttributeText(ATTR_NAME_STATUS),
                  ATTR_VALUE_STATUS_SUCCESS);
        EXPECT_EQ(Images().at({0, 0}), image);
        const std::vector<sim::RequestRecord> sent = flashtest::Records(kFlashImage);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].cdb[7] << 8 | sent[0].cdb[8], static_cast<int>(size));
    }
}

TEST_F(ImageFlash, ACarrierIsNamedByItsDrivesNumber)
{
    struct Case {
        unsigned number;
        std::vector<uint8_t> selector;
        uint8_t byte9;
    };
    for (const Case& c : {Case{5, {0x05, 0x01, 0x00, 0x00}, 0}, Case{300, {0x2C, 0x01, 0x00, 0x00}, 1}}) {
        SCOPED_TRACE(c.number);
        plat::test::requestLog().clear();
        const std::vector<uint8_t> image = flashtest::Image(32768, static_cast<uint8_t>(c.number));
        EXPECT_EQ(FlashCarrier(c.number, flashtest::InMemory(image)).GetAttributeText(ATTR_NAME_STATUS),
                  ATTR_VALUE_STATUS_SUCCESS);
        const std::vector<sim::RequestRecord> sent = flashtest::Records(kFlashImage);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(std::vector<uint8_t>(sent[0].cdb.begin() + 2, sent[0].cdb.begin() + 6), c.selector);
        EXPECT_EQ(sent[0].cdb[9], c.byte9);
        const uint32_t selector = uint32_t{c.selector[0]} << 24 | 0x10000;
        EXPECT_EQ(Images().at({selector, c.byte9}), image);
    }
    EXPECT_EQ(Images().size(), 2u);
}

TEST_F(ImageFlash, RefusedSizesAndAddressesNameTheirArgumentAndSendNothing)
{
    const std::vector<uint8_t> image = flashtest::Image(16);
    const std::string address = std::to_string(reinterpret_cast<uintptr_t>(image.data()));
    struct Case {
        std::string address;
        std::string size;
        std::string status;
        std::string argument;
    };
    const std::vector<Case> cases = {
        {address, "0", ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_BUFFER_SIZE},
        {address, "-5", ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_BUFFER_SIZE},
        {address, "65536", ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_BUFFER_SIZE},
        {"0", "16", ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_BUFFER_ADDRESS},
        {"", "16", ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_BUFFER_ADDRESS},
        {address, "", ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_BUFFER_SIZE},
        {"", "", ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_BUFFER_SIZE},
    };
    const std::vector<std::pair<std::string, std::function<Core::OperationReturn(const Arguments&)>>> operations = {
        {"cache module", [this](const Arguments& a) { return FlashCacheModule(a); }},
        {"carrier", [this](const Arguments& a) { return FlashCarrier(5, a); }},
    };
    for (const auto& [name, flash] : operations) {
        for (const Case& c : cases) {
            SCOPED_TRACE(name + " " + c.address + "/" + c.size);
            Arguments arguments = {{ATTR_NAME_FIRMWARE_FILE_NAME, "C:\\image.bin"}};
            if (!c.address.empty()) arguments.emplace_back(ATTR_NAME_BUFFER_ADDRESS, c.address);
            if (!c.size.empty()) arguments.emplace_back(ATTR_NAME_BUFFER_SIZE, c.size);
            const Core::OperationReturn result = flash(arguments);
            EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), c.status);
            EXPECT_EQ(result.GetAttributeText(ATTR_NAME_ARGUMENT_NAME), c.argument);
        }
    }
    EXPECT_TRUE(flashtest::WritesSent().empty());
    EXPECT_TRUE(Images().empty());
}

TEST_F(ImageFlash, AFailedCommandIsTheOperationsStatus)
{
    raidtest::FailCtrl0Command(kFlashImage);
    const std::vector<uint8_t> image = flashtest::Image(64);

    EXPECT_NE(FlashCacheModule(flashtest::InMemory(image)).GetAttributeText(ATTR_NAME_STATUS),
              ATTR_VALUE_STATUS_SUCCESS);
    EXPECT_NE(FlashCarrier(5, flashtest::InMemory(image)).GetAttributeText(ATTR_NAME_STATUS),
              ATTR_VALUE_STATUS_SUCCESS);
    EXPECT_TRUE(Images().empty());
}

TEST_F(ImageFlash, ACarrierWithoutAnArrayControllerIsRefusedAndItsVisitSendsNothing)
{
    const DevicePtr loose(new Schema::PhysicalDrive("loose", 5, 0));
    Operations::WriteFlashDriveDrayle operation;
    const std::vector<uint8_t> image = flashtest::Image(64);
    flashtest::AddArguments(operation, flashtest::InMemory(image));

    const Core::FilterReturn verdict = Core::ApplyFilter(operation.GetFilter(), loose);
    EXPECT_FALSE(verdict.available);
    EXPECT_EQ(verdict.GetAttributeText(ATTR_NAME_UNAVAILABLE_REASON), ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
    EXPECT_EQ(operation.visit(*loose).GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_FAILURE);
    EXPECT_TRUE(flashtest::WritesSent().empty());
}

}  // namespace

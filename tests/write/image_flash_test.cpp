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
#include "velk/operations/identity/ControllerProductCodes.h"
#include "velk/operations/write/WriteFlashDriveDrayle.h"
#include "velk/operations/write/WriteFlashFBWC.h"
#include "velk/schema/PhysicalDrive.h"

namespace {

using flashtest::Arguments;
using flashtest::SetText;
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

// The cache-module filter on ctrl0 ("" when offered): the controller's status,
// then its firmware family, then whether it supports and has a cache module.
TEST_F(ImageFlash, TheCacheModuleFilterChecksStatusFamilyAndTheCacheModule)
{
    struct Case {
        const char* what;
        bool statusOk;
        std::string family;  // "" none, as for the flags
        std::string supported;
        std::string installed;
        std::string reason;
    };
    const std::string quindor = ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_QUINDOR;
    const std::string yes = ATTR_VALUE_QUINDOR_CACHE_SUPPORTED_TRUE;
    const std::string no = ATTR_VALUE_QUINDOR_CACHE_SUPPORTED_FALSE;
    const std::string in = ATTR_VALUE_QUINDOR_CACHE_INSTALLED_TRUE;
    const std::string out = ATTR_VALUE_QUINDOR_CACHE_INSTALLED_FALSE;
    const std::string notSupported = ATTR_VALUE_UNAVAILABLE_REASON_OPERATION_NOT_SUPPORTED;
    const std::string noCache = ATTR_VALUE_UNAVAILABLE_REASON_WRITE_CACHE_NOT_SUPPORTED;
    const std::string notInstalled = ATTR_VALUE_UNAVAILABLE_REASON_WRITE_CACHE_NOT_INSTALLED;
    const std::vector<Case> cases = {
        {"an installed module", true, quindor, yes, in, ""},
        {"the other family", true, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PELVANE, yes, in, ""},
        {"a status not OK first", false, quindor, yes, in, ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_STATUS_NOT_OK},
        {"another family", true, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_BREVINO, yes, in, notSupported},
        {"no family, before the flags", true, "", no, out, notSupported},
        {"no cache support", true, quindor, no, in, noCache},
        {"no support said", true, quindor, "", in, noCache},
        {"support, before the module", true, quindor, no, out, noCache},
        {"no module", true, quindor, yes, out, notInstalled},
        {"no module said", true, quindor, yes, "", notInstalled},
    };
    const DevicePtr controller = Controller();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetText(controller, ATTR_NAME_STATUS, c.statusOk ? ATTR_VALUE_STATUS_OK : ATTR_VALUE_STATUS_NOT_OK);
        SetText(controller, ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY, c.family);
        SetText(controller, ATTR_NAME_QUINDOR_CACHE_SUPPORTED, c.supported);
        SetText(controller, ATTR_NAME_QUINDOR_CACHE_INSTALLED, c.installed);
        const Core::FilterReturn verdict = Core::ApplyFilter(Operations::WriteFlashFBWC().GetFilter(), controller);
        EXPECT_EQ(verdict.available, c.reason.empty());
        EXPECT_EQ(verdict.GetAttributeText(ATTR_NAME_UNAVAILABLE_REASON), c.reason);
        if (c.statusOk) {
            EXPECT_FALSE(verdict.HasAttribute(ATTR_NAME_UNAVAILABLE_REASON_COMMENT));
        }
    }
}

// The carrier filter on drive 5 ("" when offered): the family of the drive's
// controller, then the carrier's authentication. The controller's status is
// not its concern.
TEST_F(ImageFlash, TheCarrierFilterChecksTheControllersFamilyAndTheCarriersAuthentication)
{
    struct Case {
        const char* what;
        bool statusOk;
        std::string family;
        std::string carrier;
        std::string reason;
        std::string comment;
    };
    const std::string quindor = ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_QUINDOR;
    const std::string ok = ATTR_VALUE_CARRIER_AUTHENTICATION_STATUS_OK;
    const std::string family = ATTR_VALUE_UNAVAILABLE_REASON_OPERATION_NOT_SUPPORTED;
    const std::string familyComment = "The operation is only supported for FW families QUINDOR and PELVANE";
    const std::string carrier = ATTR_VALUE_UNAVAILABLE_REASON_CARRIER_AUTHENTICATION_STATUS_NOT_OK;
    const std::string carrierComment =
        "The carrier authentication status is not OK - pPhysicalDriveStatus->bDriveAuthenticati";
    const std::vector<Case> cases = {
        {"an authenticated carrier", true, quindor, ok, "", ""},
        {"the other family", true, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PELVANE, ok, "", ""},
        {"a controller status not OK", false, quindor, ok, "", ""},
        {"another family", true, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_GRATCHEL, ok, family, familyComment},
        {"no family, before the carrier", true, "", ATTR_VALUE_CARRIER_AUTHENTICATION_STATUS_FAIL, family,
         familyComment},
        {"a failed carrier", true, quindor, ATTR_VALUE_CARRIER_AUTHENTICATION_STATUS_FAIL, carrier, carrierComment},
        {"no communication", true, quindor, ATTR_VALUE_CARRIER_AUTHENTICATION_STATUS_NO_COMMUNICATION, carrier,
         carrierComment},
        {"no carrier", true, quindor, ATTR_VALUE_CARRIER_AUTHENTICATION_STATUS_NOT_APPLICABLE_OK, carrier,
         carrierComment},
        {"no status said", true, quindor, "", carrier, carrierComment},
    };
    const DevicePtr drive = Drive(5);
    ASSERT_TRUE(drive);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetText(Controller(), ATTR_NAME_STATUS, c.statusOk ? ATTR_VALUE_STATUS_OK : ATTR_VALUE_STATUS_NOT_OK);
        SetText(Controller(), ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY, c.family);
        SetText(drive, ATTR_NAME_CARRIER_AUTHENTICATION_STATUS, c.carrier);
        const Core::FilterReturn verdict = Core::ApplyFilter(Operations::WriteFlashDriveDrayle().GetFilter(), drive);
        EXPECT_EQ(verdict.available, c.reason.empty());
        EXPECT_EQ(verdict.GetAttributeText(ATTR_NAME_UNAVAILABLE_REASON), c.reason);
        EXPECT_EQ(verdict.GetAttributeText(ATTR_NAME_UNAVAILABLE_REASON_COMMENT), c.comment);
    }
}

}  // namespace

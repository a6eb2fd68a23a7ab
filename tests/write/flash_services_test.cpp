// What the flash operations share: the controller status filter and the
// loading of a firmware image file from the simulated machine's C: drive.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "controller_flash_machine.h"
#include "velk/operations/write/FilterControllerStatus.h"
#include "velk/operations/write/ReadFirmwareFile.h"

namespace {

using raidtest::DevicePtr;
using Attribute = Common::pair<std::string, Core::AttributeValue>;

constexpr const char* kLockComment =
    "The controller is locked due to a missing Encryption boot password - (pBootPasswordStatus->wStatus & BIT1)";

class FlashServices : public raidtest::RaidMachine {
protected:
    void SetUp() override { Load({raidtest::Disk(0)}, {}); }

    DevicePtr Drive() { return Children(Controller(), ATTR_VALUE_TYPE_PHYSICAL_DRIVE).front(); }

    void SetControllerText(const std::string& name, const std::string& value)
    {
        if (value.empty()) {
            Controller()->RemoveAttribute(name);
        } else {
            Controller()->AddAttribute(Attribute(name, Core::AttributeValue(value)));
        }
    }

    static std::size_t AttributeCount(const Core::OperationReturn& result)
    {
        return static_cast<std::size_t>(std::distance(result.BeginAttributes(), result.EndAttributes()));
    }

    static void ExpectReadFailure(const Core::OperationReturn& result, int error)
    {
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_FAILURE);
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_OPERATION_FAILURE_REASON),
                  ATTR_VALUE_OPERATION_FAILURE_REASON_FILE_READ_ERROR);
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_OPERATION_FAILURE_REASON_ERRNO), std::to_string(error));
        EXPECT_EQ(AttributeCount(result), 3u);
    }
};

TEST_F(FlashServices, TheFilterRefusesAnUnhealthyOrEncryptionLockedControllerAndTheDevicesBelowIt)
{
    struct Case {
        const char* status;
        const char* locked;  // empty: no lock attribute
        const char* reason;  // empty: allowed
        const char* comment;
    };
    const Case cases[] = {
        {ATTR_VALUE_STATUS_OK, "", "", ""},
        {ATTR_VALUE_STATUS_OK, ATTR_VALUE_ENCRYPTION_CONTROLLER_LOCKED_FALSE, "", ""},
        {ATTR_VALUE_STATUS_OK, "SOMETHING_ELSE", "", ""},
        {ATTR_VALUE_STATUS_OK, ATTR_VALUE_ENCRYPTION_CONTROLLER_LOCKED_TRUE,
         ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_CONTROLLER_LOCKED, kLockComment},
        {ATTR_VALUE_STATUS_NOT_OK, "", ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_STATUS_NOT_OK,
         "Controller attr ATTR_NAME_STATUS is not OK"},
        // Unhealthy and locked: the status verdict alone, no lock comment.
        {ATTR_VALUE_STATUS_NOT_OK, ATTR_VALUE_ENCRYPTION_CONTROLLER_LOCKED_TRUE,
         ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_STATUS_NOT_OK, "Controller attr ATTR_NAME_STATUS is not OK"},
    };
    for (const Case& c : cases) {
        SetControllerText(ATTR_NAME_STATUS, c.status);
        SetControllerText(ATTR_NAME_ENCRYPTION_CONTROLLER_LOCKED, c.locked);
        for (const DevicePtr& device : {Controller(), Drive()}) {
            SCOPED_TRACE(std::string(c.status) + " " + c.locked + " on " + device->GetAttributeText(ATTR_NAME_TYPE));
            const Core::FilterReturn verdict =
                Core::ApplyFilter(Common::shared_ptr<Core::Filter>(new Operations::FilterControllerStatus()), device);
            EXPECT_EQ(verdict.available, std::string(c.reason).empty());
            EXPECT_EQ(verdict.GetAttributeText(ATTR_NAME_UNAVAILABLE_REASON), c.reason);
            EXPECT_EQ(verdict.GetAttributeText(ATTR_NAME_UNAVAILABLE_REASON_COMMENT), c.comment);
        }
    }
}

TEST_F(FlashServices, AFirmwareFileIsLoadedWholeAndTheResultLeftAlone)
{
    const std::vector<uint8_t> image = flashtest::Image(40000);
    flashtest::WriteImageFile(u"C:\\firmware.bin", image);
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    int32_t size = 0;
    unsigned char* buffer = nullptr;
    Operations::ReadFirmwareFile("C:\\firmware.bin", size, buffer, result);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + size), image);
    delete[] buffer;
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
    EXPECT_EQ(AttributeCount(result), 1u);
}

TEST_F(FlashServices, AMissingOrEmptyFileReplacesTheResultByTheReadFailure)
{
    flashtest::WriteImageFile(u"C:\\empty.bin", {});
    struct Case {
        const char* name;
        int error;
    };
    for (const Case& c : {Case{"C:\\absent.bin", ENOENT}, Case{"C:\\empty.bin", 0}}) {
        SCOPED_TRACE(c.name);
        Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
        result.AddAttribute(Attribute(ATTR_NAME_ARGUMENT_NAME, Core::AttributeValue(std::string("earlier"))));
        int32_t size = 0;
        unsigned char* buffer = nullptr;
        Operations::ReadFirmwareFile(c.name, size, buffer, result);
        ExpectReadFailure(result, c.error);
        EXPECT_EQ(size, 0);
        EXPECT_EQ(buffer, nullptr);
    }
}

TEST_F(FlashServices, AFileReadShortFailsWithTheErrorAndHandsBackNoImage)
{
    flashtest::WriteImageFile(u"C:\\firmware.bin", flashtest::Image(5000));
    flashtest::CutFirstReadShort("C:\\firmware.bin", 100);

    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    int32_t size = 0;
    unsigned char* buffer = nullptr;
    Operations::ReadFirmwareFile("C:\\firmware.bin", size, buffer, result);
    ExpectReadFailure(result, EIO);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(buffer, nullptr);
}

}  // namespace

// The process-wide storage interface on a machine without storage: the
// attribute cache with the bridge inside, which finds no device, reads empty
// attributes and fails every command.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "os_common/hal/heartbeatStub.h"
#include "os_common/hal/storageApiExtension/StorageApiExtension.h"
#include "os_common/hal/storageApiVelk/StorageApiVelk.h"
#include "os_common/installer/StorageInterfaceObject.h"
#include "platform/testing.h"
#include "sim/request_log.h"
#include "bridge_machine.h"

namespace {

class StorageInterfaceFactory : public ::testing::Test {
protected:
    void SetUp() override
    {
        bridgetest::EmptyLibraryRoot();
        plat::test::resetMachine();
        plat::test::useVirtualClock(true);
    }
    void TearDown() override
    {
        deleteStorageInterfaceObject();
        bridgetest::EmptyLibraryRoot();
        plat::test::resetMachine();
    }
};

TEST_F(StorageInterfaceFactory, AMachineWithoutStorageHasNoDevicesAndNoCommands)
{
    hal::StorageApiInterface* api = getStorageInterfaceObject();
    ASSERT_NE(api, nullptr);
    EXPECT_NE(dynamic_cast<hal::StorageApiExtension<hal::StorageApiVelk>*>(api), nullptr);
    EXPECT_EQ(getStorageInterfaceObject(), api);

    api->reenumerateAll();
    EXPECT_TRUE(api->getDeviceIds("", "").empty());
    EXPECT_TRUE(api->getDeviceIds("", api->PhysicalDriveAttrNameType).empty());
    EXPECT_TRUE(api->getAssociatedIds("1").empty());
    EXPECT_FALSE(api->deviceExists("1"));
    EXPECT_EQ(api->getAttribute("1", api->AttrType), "");
    EXPECT_EQ(api->getAttribute("1", api->PhysicalDriveAttrFirmware), "");
    EXPECT_EQ(api->getAttribute("1", api->CtrlAttrImmediate), "");

    hal::HeartbeatStub beat;
    std::vector<uint8_t> buffer(4096);
    uint8_t* read = nullptr;
    uint32_t readSize = 0;
    uint32_t size = 512;
    const std::vector<std::pair<const char*, std::function<bool()>>> commands = {
        {"SCSI_ModeSense", [&] { return api->SCSI_ModeSense("1", 0x09, 0, buffer.data(), 24); }},
        {"SCSI_InquiryVPD", [&] { return api->SCSI_InquiryVPD("1", 0x86, buffer.data(), 64); }},
        {"SCSI_ReportSupportedWriteBufferModes", [&] { return api->SCSI_ReportSupportedWriteBufferModes("1"); }},
        {"BMIC_IdentifyController", [&] { return api->BMIC_IdentifyController("1", buffer.data()); }},
        {"BMIC_IdentifyPhysicalDrive", [&] { return api->BMIC_IdentifyPhysicalDrive("1", buffer.data()); }},
        {"BMIC_WriteDeferredUpdate",
         [&] { return api->BMIC_WriteDeferredUpdate("1", buffer.data(), 512, beat); }},
        {"BMIC_ReadDeferredUpdate", [&] { return api->BMIC_ReadDeferredUpdate("1", &read, &readSize); }},
        {"BMIC_SetDeferredUpdateStatus", [&] { return api->BMIC_SetDeferredUpdateStatus("1", 1); }},
        {"SCSI_WriteBuffer", [&] { return api->SCSI_WriteBuffer("1", buffer.data(), 512, 5, 0, true, beat); }},
        {"ATA_DownloadMicrocode",
         [&] { return api->ATA_DownloadMicrocode("1", buffer.data(), 512, 3, true, beat); }},
        {"ATA_DeviceReset", [&] { return api->ATA_DeviceReset("1"); }},
        {"BMIC_PauseBackgroundActivity", [&] { return api->BMIC_PauseBackgroundActivity("1"); }},
        {"BMIC_ResumeBackgroundActivity", [&] { return api->BMIC_ResumeBackgroundActivity("1"); }},
        {"pauseBackgroundActivityAndHotplugEvents",
         [&] { return api->pauseBackgroundActivityAndHotplugEvents("1"); }},
        {"resumeBackgroundActivityAndHotplugEvents",
         [&] { return api->resumeBackgroundActivityAndHotplugEvents("1"); }},
        {"flashControllerFirmware", [&] { return api->flashControllerFirmware("1", buffer.data(), 512); }},
        {"readBootStrap", [&] { return api->readBootStrap("1", buffer.data(), 2048); }},
        {"writeBootStrap", [&] { return api->writeBootStrap("1", buffer.data(), 16, 0); }},
        {"flashSepFirmware", [&] { return api->flashSepFirmware("1", buffer.data(), 512); }},
        {"SCSI_Inquiry", [&] { return api->SCSI_Inquiry("1", buffer.data(), size); }},
        {"BMIC_SenseDeferredUpdateStatus",
         [&] { return api->BMIC_SenseDeferredUpdateStatus("1", buffer.data(), size); }},
        {"SCSI_ReadBuffer", [&] { return api->SCSI_ReadBuffer("1", 2, buffer.data(), size); }},
        {"ATA_IdentifyDevice", [&] { return api->ATA_IdentifyDevice("1", buffer.data(), size); }},
        {"ATA_ReadLogExt", [&] { return api->ATA_ReadLogExt("1", 0, 0, buffer.data(), size); }},
        {"ATA_SMARTReadLog", [&] { return api->ATA_SMARTReadLog("1", 0, 0, buffer.data(), size); }},
    };
    for (const auto& [name, command] : commands) {
        size = 512;
        EXPECT_FALSE(command()) << name;
    }
    EXPECT_EQ(read, nullptr);
    EXPECT_EQ(plat::test::requestLog().size(), 0u);
}

TEST_F(StorageInterfaceFactory, UnloadDeletesTheObjectAndTheNextUseBuildsAnother)
{
    hal::StorageApiInterface* first = getStorageInterfaceObject();
    ASSERT_NE(first, nullptr);
    deleteStorageInterfaceObject();
    EXPECT_EQ(storageInterfaceObject(), nullptr);
    hal::StorageApiInterface* second = getStorageInterfaceObject();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(storageInterfaceObject(), second);
}

}  // namespace

// On the example machine after a re-enumeration, raw requests reach a drive
// through the pass-through operations the device offers by name.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "pass_through_machine.h"
#include "velk/commands/SCSIRequest.h"
#include "velk/operations/OperationConstants.h"
#include "velk/system/ATARequest.h"

namespace {

using namespace passthroughtest;
using Interface::SysMod::Command::ATARequest;
using Interface::SysMod::Command::SCSIRequest;

using SampleMachinePassThrough = PassThroughMachine;

TEST_F(SampleMachinePassThrough, ARawInquirySentTwiceByNameReachesTheDriveTwice)
{
    static constexpr uint8_t kInquiry[6] = {0x12, 0, 0, 0, 36, 0};
    for (int i = 0; i < 2; ++i) {
        std::array<uint8_t, 36> data{};
        std::array<uint8_t, 32> sense{};
        SCSIRequest request{};
        request.u32Timeout = 20;
        request.pCdb = kInquiry;
        request.u8CdbLength = sizeof kInquiry;
        request.pData = data.data();
        request.u32DataLength = static_cast<uint32_t>(data.size());
        request.pSense = sense.data();
        request.u32SenseLength = static_cast<uint32_t>(sense.size());
        EXPECT_EQ(PerformByName(Device(kCtrl0Bay0), OPERATION_WRITE_SCSI_COMMAND,
                                {PointerArgument(ATTR_NAME_SCSI_REQUEST, &request)})
                      .GetAttributeText(ATTR_NAME_STATUS),
                  ATTR_VALUE_STATUS_SUCCESS);
        EXPECT_EQ(request.bScsiStatus, 0);
    }
    EXPECT_EQ(Sent("INQUIRY").size(), 2u);
}

TEST_F(SampleMachinePassThrough, ARawIdentifyDeviceByNameReachesTheSataDrive)
{
    const DevicePtr drive = HbaSataDrive();
    ASSERT_TRUE(drive);
    std::array<uint8_t, 512> data{};
    ATARequest request{};
    request.u32Timeout = 30;
    request.currentTaskFile.bCommand = 0xEC;
    request.pData = data.data();
    request.u32DataLength = static_cast<uint32_t>(data.size());
    const Core::OperationReturn result =
        PerformByName(drive, OPERATION_SEND_ATA_COMMAND, {PointerArgument(ATTR_NAME_ATA_REQUEST, &request)});
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_ATA_RESULT_REGISTERS).size(), 32u);
    // The adapter carries it to the drive in ATA PASS-THROUGH(16).
    const std::vector<sim::RequestRecord> sent = Sent("ATA PASS-THROUGH(16)");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].cdb[14], 0xEC);
    EXPECT_NE(data, (std::array<uint8_t, 512>{}));
}

}  // namespace

// The SMP pass-through on an expander behind a SIS controller: a raw REPORT
// GENERAL and its response header back in the caller's record, an SMP
// command object, and a failed request.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "pass_through_machine.h"
#include "platform/storage_miniport_buffer.h"
#include "support/small_machines.h"
#include "velk/commands/SMPCommand.h"
#include "velk/commands/SMPRequest.h"
#include "velk/operations/RegisterOperations.h"
#include "velk/operations/write/SendSMPCommand.h"

namespace {

using namespace passthroughtest;
using Interface::SysMod::Command::SMPRequest;

// A REPORT GENERAL to the expander, its response after the header into `response`.
void ReportGeneral(SMPRequest& request, std::array<uint8_t, 64>& response)
{
    // Frame type 0x40 is the SMP request frame type, and function 0x00 is REPORT GENERAL. The
    // tests check that a successful send rewrites both from the response header, so the frame type
    // comes back as 0x41.
    request.bFrameType = 0x40;
    request.bFunction = 0x00;
    std::memcpy(request.destinationSasAddress, kSisExpanderAddress, sizeof kSisExpanderAddress);
    // The request keeps only a raw pointer to the caller's array, so the array must outlive the
    // send. The response bytes that follow the header land in it.
    request.pResponseData = response.data();
    request.u32ResponseDataSize = static_cast<uint32_t>(response.size());
}

class SmpPassThrough : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(machine.loaded()) << machine.error();
        // Operations are registered before any Perform. The request log is cleared so that the
        // Sent counts see only this test's requests.
        Operations::RegisterOperations();
        plat::test::requestLog().clear();
    }
    storagetest::DescribedMachine machine{storagemachines::sisController(true)};
};

TEST_F(SmpPassThrough, ARawReportGeneralReturnsTheResponseHeaderIntoTheCallersRecord)
{
    const DevicePtr expander = SisExpander();
    // The send operation's filter must offer itself on the expander before the tests perform it
    // there.
    EXPECT_TRUE(Core::ApplyFilter(Operations::SendSMPCommand().GetFilter(), expander).available);
    std::array<uint8_t, 64> response{};
    SMPRequest request{};
    ReportGeneral(request, response);
    // Phy 7 is not part of the REPORT GENERAL header, so the test expects it to come back
    // untouched.
    request.bPhyIdentifier = 7;
    const Core::OperationReturn result = Perform<Operations::SendSMPCommand>(
        expander, {PointerArgument(ATTR_NAME_SMP_REQUEST, &request)});
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
    EXPECT_EQ(request.bFrameType, 0x41);
    EXPECT_EQ(request.bFunction, 0x00);
    EXPECT_EQ(request.bFunctionResult, 0x00);
    EXPECT_EQ(request.bPhyIdentifier, 7);
    // With the four-byte header stripped, response[5] is frame byte 9, the number of phys; this
    // expander reports 3.
    EXPECT_EQ(response[5], 3) << "number of phys";
    ASSERT_EQ(Sent("SMP REPORT GENERAL").size(), 1u);
}

// The expander answers a DISCOVER of a phy it lacks with PHY DOES NOT EXIST:
// the send succeeds, and the response header, function result included,
// replaces what the caller's record held.
TEST_F(SmpPassThrough, TheFunctionResultComesBackIntoTheCallersRecord)
{
    constexpr uint8_t kDiscover = 0x10;
    constexpr uint8_t kPhyDoesNotExist = 0x10;
    std::array<uint8_t, 8> discover{};  // request bytes 4 to 11; byte 9 names the phy
    // Phy 9 lies beyond the three phys the expander reports, so the expander answers PHY DOES NOT
    // EXIST.
    discover[5] = 9;
    std::array<uint8_t, 64> response{};
    SMPRequest request{};
    ReportGeneral(request, response);
    request.bFunction = kDiscover;
    request.pRequestData = discover.data();
    request.u32RequestDataLength = static_cast<uint32_t>(discover.size());
    // The values 0x55 and 0x77 mark what the caller held, so the test can see the response header
    // replace them.
    request.bFunctionResult = 0x55;
    request.bResponseByte3 = 0x77;
    const Core::OperationReturn result = Perform<Operations::SendSMPCommand>(
        SisExpander(), {PointerArgument(ATTR_NAME_SMP_REQUEST, &request)});
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
    EXPECT_EQ(request.bFrameType, 0x41);
    EXPECT_EQ(request.bFunction, kDiscover);
    EXPECT_EQ(request.bFunctionResult, kPhyDoesNotExist);
    EXPECT_EQ(request.bResponseByte3, 0) << "a response without data";
}

TEST_F(SmpPassThrough, AnSmpCommandObjectIsSentAsItIs)
{
    std::array<uint8_t, 64> response{};
    SMPCommand command;
    // GetRequest hands out the command's own request, so filling it in place shapes what the
    // command sends.
    ReportGeneral(*command.GetRequest(), response);
    const Core::OperationReturn result = Perform<Operations::SendSMPCommand>(
        SisExpander(), {PointerArgument(ATTR_NAME_SMP_COMMAND, &command)});
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
    EXPECT_EQ(command.GetRequest()->bFrameType, 0x41);
    EXPECT_EQ(Sent("SMP REPORT GENERAL").size(), 1u);
}

TEST_F(SmpPassThrough, AFailedRawRequestKeepsTheCallersOtherFields)
{
    // REPORT GENERAL is made to fail with system error 31, so the operation reports failure.
    Fail("", "SMP REPORT GENERAL", SystemError(31));
    std::array<uint8_t, 64> response{};
    SMPRequest request{};
    ReportGeneral(request, response);
    // The value 99 marks the caller's own value; a failed send must leave it as it was.
    request.i32LowLevelStatus = 99;
    const Core::OperationReturn result = Perform<Operations::SendSMPCommand>(
        SisExpander(), {PointerArgument(ATTR_NAME_SMP_REQUEST, &request)});
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_FAILURE);
    EXPECT_EQ(request.i32LowLevelStatus, 99);
    // No response header was copied back, so the frame type is still the request's 0x40.
    EXPECT_EQ(request.bFrameType, 0x40);
    EXPECT_EQ(request.pResponseData, response.data());
}

}  // namespace

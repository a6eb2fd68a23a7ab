// The argument checks of the pass-through operations on the example
// machine: what each reports for a missing argument, an argument holding a
// pointer of another type and one holding a null pointer; nothing is sent.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pass_through_machine.h"
#include "velk/commands/ATACommand.h"
#include "velk/commands/BMICRequest.h"
#include "velk/commands/BmicCommand.h"
#include "velk/commands/ControllerCommandTemplates.h"
#include "velk/commands/ControllerCommandTraits.h"
#include "velk/commands/SCSIRequest.h"
#include "velk/commands/SMPCommand.h"
#include "velk/commands/SMPRequest.h"
#include "velk/commands/ScsiCommand.h"
#include "velk/operations/write/ReadBMICCommand.h"
#include "velk/operations/write/ReadSCSICommand.h"
#include "velk/operations/write/SendATACommand.h"
#include "velk/operations/write/SendSMPCommand.h"
#include "velk/operations/write/WriteBMICCommand.h"
#include "velk/operations/write/WriteSCSICommand.h"
#include "velk/system/ATARequest.h"

namespace {

using namespace passthroughtest;
using Interface::SysMod::Command::ATARequest;
using Interface::SysMod::Command::BMICRequest;
using Interface::SysMod::Command::SCSIRequest;
using Interface::SysMod::Command::SMPRequest;

using Performer = Core::OperationReturn (*)(const DevicePtr&, const std::vector<Argument>&);

struct ArgumentCase {
    const char* name;
    Performer perform;
    const char* device;  // unique id
    std::vector<Argument> arguments;
    const char* status;
    const char* argumentName;
};

using PassThroughArguments = PassThroughMachine;

TEST_F(PassThroughArguments, EachRefusedArgumentIsNamedAndNothingIsSent)
{
    ScsiCommand scsiCommand;
    BmicCommand bmicCommand;
    SenseControllerCommand<IdentifyControllerTrait> identify;
    SCSIRequest scsiRequest{};
    BMICRequest bmicRequest{};
    ATARequest ataRequest{};
    SMPRequest smpRequest{};
    const char* const expander = "AC:2993686580,E:8";
    const std::vector<ArgumentCase> cases = {
        {"read BMIC without a command", &Perform<Operations::ReadBMICCommand>, kCtrl0, {},
         ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_BMIC_COMMAND},
        {"read BMIC with a SCSI command", &Perform<Operations::ReadBMICCommand>, kCtrl0,
         {PointerArgument(ATTR_NAME_BMIC_COMMAND, &scsiCommand)}, ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         ATTR_NAME_BMIC_COMMAND},
        {"read BMIC with a derived controller command", &Perform<Operations::ReadBMICCommand>, kCtrl0,
         {PointerArgument(ATTR_NAME_BMIC_COMMAND, &identify)}, ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         ATTR_NAME_BMIC_COMMAND},
        {"write BMIC with neither", &Perform<Operations::WriteBMICCommand>, kCtrl0, {},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_BMIC_COMMAND},
        {"write BMIC with a null command", &Perform<Operations::WriteBMICCommand>, kCtrl0,
         {PointerArgument(ATTR_NAME_BMIC_COMMAND, static_cast<BmicCommand*>(nullptr)),
          PointerArgument(ATTR_NAME_BMIC_REQUEST, &bmicRequest)},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_BMIC_COMMAND},
        {"write BMIC with a SCSI request as its request", &Perform<Operations::WriteBMICCommand>, kCtrl0,
         {PointerArgument(ATTR_NAME_BMIC_REQUEST, &scsiRequest)}, ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         ATTR_NAME_BMIC_REQUEST},
        {"write BMIC with a null request", &Perform<Operations::WriteBMICCommand>, kCtrl0,
         {PointerArgument(ATTR_NAME_BMIC_REQUEST, static_cast<BMICRequest*>(nullptr))},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_BMIC_REQUEST},
        {"write BMIC with a text request", &Perform<Operations::WriteBMICCommand>, kCtrl0,
         {Argument(ATTR_NAME_BMIC_REQUEST, Core::AttributeValue("1234"))}, ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         ATTR_NAME_BMIC_REQUEST},
        {"write SCSI with neither", &Perform<Operations::WriteSCSICommand>, kCtrl0Bay0, {},
         ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_SCSI_COMMAND},
        {"write SCSI with a BMIC command", &Perform<Operations::WriteSCSICommand>, kCtrl0Bay0,
         {PointerArgument(ATTR_NAME_SCSI_COMMAND, &bmicCommand)}, ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         ATTR_NAME_SCSI_COMMAND},
        {"write SCSI with a BMIC request as its request, a command beside", &Perform<Operations::WriteSCSICommand>,
         kCtrl0Bay0,
         {PointerArgument(ATTR_NAME_SCSI_REQUEST, &bmicRequest), PointerArgument(ATTR_NAME_SCSI_COMMAND, &scsiCommand)},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_SCSI_REQUEST},
        {"read SCSI with neither", &Perform<Operations::ReadSCSICommand>, kCtrl0Bay0, {},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_SCSI_COMMAND},
        {"read SCSI with a null request", &Perform<Operations::ReadSCSICommand>, kCtrl0Bay0,
         {PointerArgument(ATTR_NAME_SCSI_REQUEST, static_cast<SCSIRequest*>(nullptr))},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_SCSI_REQUEST},
        {"ATA with neither", &Perform<Operations::SendATACommand>, kCtrl0Bay1, {}, ATTR_VALUE_STATUS_ARGUMENT_MISSING,
         ATTR_NAME_ATA_COMMAND},
        {"ATA with a SCSI request as its request", &Perform<Operations::SendATACommand>, kCtrl0Bay1,
         {PointerArgument(ATTR_NAME_ATA_REQUEST, &scsiRequest)}, ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         ATTR_NAME_ATA_REQUEST},
        {"ATA with a null command", &Perform<Operations::SendATACommand>, kCtrl0Bay1,
         {PointerArgument(ATTR_NAME_ATA_COMMAND, static_cast<ATACommand*>(nullptr))},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_ATA_COMMAND},
        {"SMP with neither", &Perform<Operations::SendSMPCommand>, expander, {}, ATTR_VALUE_STATUS_ARGUMENT_MISSING,
         ATTR_NAME_SMP_COMMAND},
        {"SMP with an ATA request as its request", &Perform<Operations::SendSMPCommand>, expander,
         {PointerArgument(ATTR_NAME_SMP_REQUEST, &ataRequest)}, ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         ATTR_NAME_SMP_REQUEST},
        {"SMP with a null request", &Perform<Operations::SendSMPCommand>, expander,
         {PointerArgument(ATTR_NAME_SMP_REQUEST, static_cast<SMPRequest*>(nullptr))},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_SMP_REQUEST},
        {"SMP with a request record as its command", &Perform<Operations::SendSMPCommand>, expander,
         {PointerArgument(ATTR_NAME_SMP_COMMAND, &smpRequest)}, ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         ATTR_NAME_SMP_COMMAND},
    };
    for (const ArgumentCase& c : cases) {
        SCOPED_TRACE(c.name);
        const DevicePtr device = Device(c.device);
        ASSERT_TRUE(device);
        plat::test::requestLog().clear();
        const Core::OperationReturn result = c.perform(device, c.arguments);
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), c.status);
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_ARGUMENT_NAME), c.argumentName);
        EXPECT_FALSE(result.HasAttribute(ATTR_NAME_SCSI_STATUS));
        EXPECT_TRUE(plat::test::requestLog().entries().empty());
    }
}

}  // namespace

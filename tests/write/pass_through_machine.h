// The example machine re-enumerated for the pass-through tests: its devices
// found by unique id or by kind, pass-through operations performed on them
// with pointer arguments, the commands a device was sent, and faults on one
// device's commands.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/testing.h"
#include "sim/faults.h"
#include "sim/request_log.h"
#include "support/enabled_sample_machine.h"
#include "velk/core/Any.h"
#include "velk/core/AttributeValue.h"
#include "velk/core/Device.h"
#include "velk/core/DeviceOperation.h"
#include "velk/schema/Expander.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/system/DeviceAddress.h"

namespace passthroughtest {

using DevicePtr = Common::shared_ptr<Core::Device>;
using Argument = Common::pair<std::string, Core::AttributeValue>;

// ctrl0, its SAS drive in bay 0 and its SATA drive in bay 1.
inline constexpr const char* kCtrl0 = "AC:2993686580";
inline constexpr const char* kCtrl0Bay0 = "AC:2993686580,PD:0";
inline constexpr const char* kCtrl0Bay1 = "AC:2993686580,PD:1";

// An argument holding a pointer as its own type.
template <class T>
Argument PointerArgument(const char* name, T* pointer)
{
    return Argument(name, Core::AttributeValue(Common::Any(pointer)));
}

inline DevicePtr FindDevice(const DevicePtr& device, const std::function<bool(const DevicePtr&)>& wanted)
{
    if (wanted(device)) return device;
    for (auto it = device->BeginChildren(); it != device->EndChildren(); ++it) {
        if (DevicePtr found = FindDevice(*it, wanted)) return found;
    }
    return {};
}

// The SAS address of the expander behind the SIS controller (of the example
// machine and of the SIS machine alike).
inline constexpr uint8_t kSisExpanderAddress[8] = {0x50, 0x06, 0x05, 0xB0, 0x00, 0x00, 0x01, 0xFF};

// That expander as discovery addresses it, which takes SMP requests.
inline DevicePtr SisExpander()
{
    using namespace Core::SysMod;
    DeviceAddress fields;
    fields[FieldNodePath] = "\\\\.\\Scsi4:";
    fields[FieldProtocol] = "2";
    fields[FieldProtocolAddress] = "CISS:500605B0000001FF";
    fields[FieldParentProtocolAddress] = "SCSI:3:0:0";
    fields[FieldKind] = "EXPANDER";
    return DevicePtr(new Schema::Expander(FormatDeviceAddress(fields)));
}

// The records of one command name since the log was cleared.
inline std::vector<sim::RequestRecord> Sent(const std::string& command)
{
    std::vector<sim::RequestRecord> found;
    for (const sim::RequestRecord& record : plat::test::requestLog().entries()) {
        if (record.command == command) found.push_back(record);
    }
    return found;
}

// The nth (0: every) command of that name to the target fails as action says.
inline void Fail(const std::string& target, const std::string& command, const sim::FaultAction& action,
                 unsigned nth = 0)
{
    sim::Fault fault;
    fault.match.target = target;
    fault.match.command = command;
    fault.match.nth = nth;
    fault.action = action;
    plat::test::faults().add(fault);
}

inline sim::FaultAction CheckCondition(uint8_t key, uint8_t asc, uint8_t ascq = 0)
{
    sim::FaultAction action;
    action.kind = sim::FaultAction::Kind::CheckCondition;
    action.sense.key = key;
    action.sense.asc = asc;
    action.sense.ascq = ascq;
    return action;
}

inline sim::FaultAction SystemError(uint32_t error)
{
    sim::FaultAction action;
    action.kind = sim::FaultAction::Kind::SystemError;
    action.error = error;
    return action;
}

// The operation, visited directly with these arguments.
template <class Operation>
Core::OperationReturn Perform(const DevicePtr& device, const std::vector<Argument>& arguments)
{
    Operation operation;
    for (const Argument& argument : arguments) {
        operation.AddArgument(Core::DeviceOperation::Argument(Core::DeviceOperation::EnAction(8), argument));
    }
    return operation.visit(*device);
}

class PassThroughMachine : public testsupport::EnabledSampleMachine {
protected:
    // The example machine's clock runs in real time; the waits between the
    // repeats of a command (2 s each) run on virtual time here.
    void SetUp() override
    {
        testsupport::EnabledSampleMachine::SetUp();
        plat::test::useVirtualClock(true);
        Reenumerate();
        plat::test::requestLog().clear();
    }
    void TearDown() override
    {
        plat::test::useVirtualClock(false);
        testsupport::EnabledSampleMachine::TearDown();
    }

    DevicePtr Device(const std::string& uniqueId)
    {
        return FindDevice(root_, [&](const DevicePtr& device) { return device->GetUniqueId() == uniqueId; });
    }

    // The SATA drive on the SAS host bus adapter.
    DevicePtr HbaSataDrive()
    {
        return FindDevice(root_, [](const DevicePtr& device) {
            return device->GetAttributeText(ATTR_NAME_TYPE) == ATTR_VALUE_TYPE_NON_KORVEX_PHYSICAL_DRIVE &&
                   (device->GetAttributeText(ATTR_NAME_INTERFACE) == ATTR_VALUE_INTERFACE_SATA ||
                    device->GetAttributeText(ATTR_NAME_INTERFACE) == ATTR_VALUE_INTERFACE_SATA_SSD);
        });
    }

    // The operation the device offers by that name, performed through the device.
    static Core::OperationReturn PerformByName(const DevicePtr& device, const char* name,
                                               const std::vector<Argument>& arguments)
    {
        const Common::shared_ptr<Core::DeviceOperation> operation = device->GetOperation(name);
        if (!operation) {
            ADD_FAILURE() << device->GetUniqueId() << " offers no " << name;
            return Core::OperationReturn();
        }
        operation->ClearArguments();
        for (const Argument& argument : arguments) {
            operation->AddArgument(Core::DeviceOperation::Argument(Core::DeviceOperation::EnAction(8), argument));
        }
        return device->PerformOperation(operation);
    }
};

}  // namespace passthroughtest

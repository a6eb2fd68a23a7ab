#pragma once
// The controller read's publisher of SENSE SUBSYSTEM INFORMATION: the port's
// world-wide name, the host, controller and cache serial numbers, the
// QUINDOR HBA firmware revisions, the PQI driver's version as the controller
// reports it, the port counts and three temperatures.

#include "velk/commands/ControllerCommandTraits.h"
#include "velk/core/CopyPtr.h"
#include "velk/core/DeviceOperation.h"
#include "velk/schema/ArrayController.h"

namespace Operations {

// Runs only on a reply whose command succeeded. For two families it sends
// SENSE CONTROLLER CACHE CONFIGURATION STATUS to decide whether the
// supercapacitor temperature counts; that status stays in a result of its
// own. The operation is not read.
void PublishSerialNumbersAndPorts(Core::DeviceOperation& operation, Schema::ArrayController& controller,
                                  const Common::copy_ptr<SenseSubsystemInformationTrait::Record>& subsystemInformation);

}  // namespace Operations

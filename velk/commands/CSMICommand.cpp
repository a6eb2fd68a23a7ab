/*
 * Send zeroes a fresh parameter block on each call; the pause command sets only its flag byte and
 * leaves the reserved bytes zero.
 */
#include "velk/commands/CSMICommand.h"

#include "velk/system/CSMIDevice.h"

bool CSMICommand::Send(CSMIDevice& device)
{
    Interface::SysMod::Command::CSMIParameterBlock parameters{};
    return Execute(device, parameters);
}

bool CSMIPauseResumeActivity::Execute(CSMIDevice& device, Interface::SysMod::Command::CSMIParameterBlock& parameters)
{
    parameters.bPause = pause;
    return device.Execute(parameters);
}

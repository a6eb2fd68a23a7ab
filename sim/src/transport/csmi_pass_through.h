// The CSMI SSP and SMP pass-through buffers (header included), as a CSMI
// port answers them and as a SIS controller answers them inside its tunnel:
// the buffer names its destination, the domain finds it, the outcome goes
// back into the buffer.
#pragma once

#include <cstdint>
#include <string>

#include "miniport_buffer.h"
#include "sim/request_log.h"
#include "sim/sas.h"
#include "sim/topology.h"

namespace sim::csmi {

// Return codes of the CSMI header.
enum ReturnCode : uint32_t {
    kSuccess = 0,
    kFailed = 1,
    kBadControlCode = 2,
    kInvalidParameter = 3,
};

enum Opcode : uint32_t {
    kDriverInfo = 1,
    kControllerConfig = 2,
    kControllerStatus = 3,
    kPhyInfo = 20,
    kSmpPassThrough = 23,
    kSspPassThrough = 24,
    kPauseActivity = 0x25,
    kResumeActivity = 0x26,
};

// How an SSP buffer names its destination: a port by the destination SAS
// address, a controller's tunnel by the 8-byte device address in the
// logical unit field.
enum class SspRoute { ByDestination, ByLogicalUnit };

struct Outcome {
    uint32_t systemError = 0;  // the request never completed
    uint32_t returnCode = kSuccess;
};

Outcome sspPassThrough(const DeviceObject& object, const std::string& transport, const SasDomain& domain,
                       SspRoute route, MiniportBuffer& buffer, RequestRecord& record);

Outcome smpPassThrough(const DeviceObject& object, const std::string& transport, const SasDomain& domain,
                       MiniportBuffer& buffer, RequestRecord& record);

// "adapter/5000C50012345678": a device an adapter reaches by address.
std::string addressedTarget(const DeviceObject& object, uint64_t address);
bool isSmpFunctionName(const std::string& name);

} // namespace sim::csmi

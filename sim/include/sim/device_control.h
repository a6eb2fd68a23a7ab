// The entry from the stand-in's CreateFileW and DeviceIoControl into the
// simulated storage: opening a device object, and one control request on it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/topology.h"

namespace sim {

// The caller's memory, for records that point at their data (a direct
// pass-through's data buffer). Only the stand-in touches the caller's
// pointers: transports ask it to copy.
class CallerMemory {
public:
    virtual ~CallerMemory() = default;
    // False when the address cannot be read or written.
    virtual bool read(uint64_t address, size_t size, std::vector<uint8_t>& out) = 0;
    virtual bool write(uint64_t address, const std::vector<uint8_t>& bytes) = 0;
};

struct ControlRequest {
    const DeviceObject& object;
    uint32_t controlCode;
    std::vector<uint8_t> input;  // a copy of the input buffer
    uint32_t outputCapacity;
    CallerMemory& memory;
};

struct ControlReply {
    uint32_t error = 0;           // a system error code; 0 for success
    std::vector<uint8_t> output;  // at most outputCapacity bytes
};

// The object of that name, or none with the error CreateFileW reports (an
// injected open fault's, or ERROR_FILE_NOT_FOUND).
std::optional<DeviceObject> openDeviceObject(const std::string& name, uint32_t* error);

// Hands the request to the transport of its control code and logs it.
ControlReply deviceControl(const ControlRequest& request);

} // namespace sim

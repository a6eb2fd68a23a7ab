// The server's simulated management processor and the channel library that
// reaches it. When the machine has one, "BrlCi.dll" is a simulated module
// whose functions (BrlCiInitialize, BrlCiCreate, BrlCiSend, BrlCiRecv,
// BrlCiStatusMessage, BrlCiClose) reach it. Each send and receive is a
// request-log record and a fault subject: object "BrlCi.dll", command
// "BrlCiSend" or "BrlCiRecv".
#pragma once

#include <cstdint>
#include <string>

namespace sim {

struct Machine;

// The description's "managementProcessor" section: its presence says the
// machine has one.
struct ManagementProcessorDescription {};

// Channel statuses of the simulated library besides the caller's retry
// statuses 20 (send again) and 21 (receive again).
namespace channel_status {
constexpr uint32_t kSuccess = 0;
constexpr uint32_t kNotInitialized = 1;
constexpr uint32_t kBadArgument = 2;
constexpr uint32_t kBadHandle = 3;
constexpr uint32_t kTimedOut = 7;
} // namespace channel_status

// Reply error codes of the management processor (0: done).
constexpr uint32_t kUnknownRequest = 1;

// The channel library's module: the device object its calls are logged and
// faulted under, each call by its function's name.
constexpr const char* kChannelLibrary = "BrlCi.dll";
bool isChannelCallName(const std::string& name);

// Registers the channel library when the machine has a management processor
// (else removes it) and starts the processor afresh.
void attachManagementProcessor(const Machine& machine);

// What the processor has seen since it was attached.
struct ManagementProcessorState {
    unsigned auxPowerCycles = 0;  // auxiliary power-cycle requests accepted
    unsigned openChannels = 0;    // channels created and not closed
};
ManagementProcessorState managementProcessorState();

} // namespace sim

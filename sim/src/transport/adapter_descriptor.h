// The adapter property (STORAGE_ADAPTER_DESCRIPTOR, 32 bytes): the port
// driver's transfer limits, answered on the adapter's object and on the
// objects of the disks behind it.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/device_control.h"
#include "sim/topology.h"

namespace sim {

constexpr uint32_t kAdapterProperty = 1;

// The descriptor cut to the caller's buffer; ERROR_INSUFFICIENT_BUFFER when
// it cannot hold the version and size.
ControlReply answerAdapterProperty(const Adapter& adapter, uint8_t busType, const ControlRequest& request);

} // namespace sim

#pragma once
// The most bytes one WRITE BUFFER request may carry to a device, as the
// download operations advertise it in their capability descriptions.

#include <cstdint>

#include "velk/core/Device.h"
#include "velk/core/SharedPtr.h"

namespace Operations {

// 258048 when the device's enclosing array controller runs under one of the
// two drivers that cap a request at that size ("archba.sys", "aacraid"),
// else 16777215, what the command's 24-bit length field carries; a device
// without an enclosing array controller gets the latter.
uint32_t SingleTransferLimit(const Common::shared_ptr<Core::Device>& device);

}  // namespace Operations

#pragma once
// The capability nodes of the firmware downloads that take their image from
// the caller's memory: the image's address and size, and numbers with a
// default such as the piece length.

#include <cstdint>
#include <string>

#include "velk/core/Capability.h"
#include "velk/core/SharedPtr.h"

namespace Operations {

// ATTR_NAME_BUFFER_ADDRESS, a number given freely, with one empty value.
Common::shared_ptr<Core::Capability> BufferAddressClass();
// ATTR_NAME_BUFFER_SIZE up to maximum, with one empty value.
Common::shared_ptr<Core::Capability> BufferSizeClass(uint32_t maximum);
// ATTR_NAME_BUFFER_SIZE, a number given freely, with one empty value.
Common::shared_ptr<Core::Capability> BufferSizeClass();
// A number given freely up to maximum, offering defaultValue as its default
// and current value.
Common::shared_ptr<Core::Capability> DefaultedNumberClass(const std::string& attributeName, uint32_t maximum,
                                                       uint32_t defaultValue);

}  // namespace Operations

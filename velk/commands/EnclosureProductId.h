#pragma once
// The product id under which an enclosure's or enclosure processor's
// firmware is matched.

#include <string>

#include "velk/core/SharedPtr.h"

namespace Core {
class Device;
}

// The device's ATTR_NAME_PRODUCT_ID, replaced by its family id: the
// internal- or external-enclosure family for "IE " and "EE " ids below a
// controller of the external storage array's firmware family, else the
// family of a known enclosure or backplane id. Empty when the device has no
// product id. Runs under the enclosure-processor lookup lock; the handle is
// only released.
std::string NormalizeEnclosureProductId(Common::shared_ptr<Core::Device> device);

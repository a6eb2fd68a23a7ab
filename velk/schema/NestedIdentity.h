#pragma once
// Identity pieces that several schema device classes share: the controller
// a device hangs below, an id nested inside its anchor's id, and the test of
// two devices numbered by one attribute.

#include <string>

#include "velk/core/SharedPtr.h"

namespace Core {
class Device;
}

namespace Schema {

// The controller at or above the device's parent; empty for a device without
// parent (a detached device).
Common::shared_ptr<Core::Device> FindControllerAbove(Core::Device& device);

// The anchor's unique id followed by tag and key. A device whose anchor is
// gone (it was detached by a re-enumeration) answers the unique id it last
// carried, empty when it never had one.
std::string NestedUniqueId(Core::Device& device, Common::shared_ptr<Core::Device> anchor, const std::string& tag,
                           const std::string& key);

// True when the other device is of the given type and both devices carry the
// numbering attribute with equal texts.
bool HasSameNumber(Core::Device& device, Core::Device& other, const char* type, const char* numberName);

}  // namespace Schema

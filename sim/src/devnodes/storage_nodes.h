// The device-node tree of a described machine's storage: a PCI node per
// adapter with its storage-port interface, IDE controllers with their
// channels, and a disk node with a disk interface for every target that has
// a "\\.\PhysicalDriveN" object.
#pragma once

#include <memory>

#include "sim/storage_description.h"

namespace sim {

// Throws description::DescriptionError naming the field whose node cannot be
// made (an instance id used twice, one that disagrees with its interface path).
std::shared_ptr<const DevNodeTree> storageDevNodes(const StorageDescription& storage);

} // namespace sim

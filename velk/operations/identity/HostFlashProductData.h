#pragma once
// Controller and enclosure-processor product data that the host flash task
// reads: the controllers whose boot-strap downshift bytes it keeps, and the
// controllers that take a fixed image when a given enclosure processor sits
// below them.

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Operations {

// Controller subsystem ids (subsystem vendor, then subsystem device, 8
// upper-case hex digits: the text of the controller's subsystem-id attribute).
extern const std::vector<std::string> downshiftSubsystemIds;

// A controller subsystem id and the product an enclosure processor below that
// controller reports.
using AssociatedSepKey = std::pair<std::string, std::string>;

// The file name of the controller's fixed image: the processor's product in
// lower case followed by ".bin.fw".
extern const std::map<AssociatedSepKey, std::string> associatedSepImages;

}  // namespace Operations

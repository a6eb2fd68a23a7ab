#pragma once
// What both root discoveries read the same way from a storage adapter's
// device address: the PCI identifier texts and the PCI location; and their
// common base, which publishes a child's initial attributes as an ordered
// list of name and text.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "velk/operations/DiscoverOperation.h"

namespace Core {
class Device;
}

namespace Operations {

// Initial attributes in publication order; a later entry of the same name
// replaces an earlier one, an empty text is not stored.
using InitialAttributes = std::vector<std::pair<std::string, std::string>>;

// A hexadecimal number field (the PCI ids of fields 0 and 1, a part of the
// PCI location): 0 when the text is empty or longer than 8 characters,
// otherwise the hexadecimal digits from its start up to the first other
// character.
uint32_t ReadAdapterHexField(const std::string& text);

// Field 15 split into domain (4 characters), bus, device and function (2
// each) when it has exactly 10 characters; otherwise the parts stay all F.
struct PciLocationParts {
    std::string domain = "FFFF";
    std::string bus = "FF";
    std::string device = "FF";
    std::string function = "FF";
};
PciLocationParts SplitPciLocation(const std::string& field);

// Appends the parts that are not all F, each as its value in decimal.
void AddPciLocation(InitialAttributes& attributes, const PciLocationParts& parts);

class AdapterDiscovery : public DiscoverOperation {
public:
    ~AdapterDiscovery() override;

protected:
    static void PublishInitialAttributes(Core::Device& child, const InitialAttributes& attributes);
};

}  // namespace Operations

// What an enclosure services process reports about its enclosure (SES):
// the element types of its configuration page with the descriptor texts of
// its element descriptor page, and the component firmware versions of its
// vendor buffer 0xD0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim::ses {

// One type descriptor header: the element type, the text of its overall
// descriptor and one descriptor text per possible element.
struct ElementType {
    uint8_t type = 0;
    std::string overallText;
    std::vector<std::string> elementTexts;
};

// One entry of buffer 0xD0: a component type index and its 4-character version.
struct ComponentVersion {
    uint8_t component = 0;
    std::string version;
};

struct Enclosure {
    uint64_t logicalIdentifier = 0;
    uint32_t generation = 0;  // the generation code of both pages
    std::vector<ElementType> types;
    std::vector<ComponentVersion> components;  // 20 at most
};

} // namespace sim::ses

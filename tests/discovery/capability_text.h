#pragma once
// A capability tree as text: one entry per class, "<attribute>:" followed by
// its instances in order, each "<value>" with "+default" and "+current" for
// its marks, and the classes an instance carries as "{<entry>; <entry>}".

#include <string>
#include <vector>

#include "velk/core/AttributeConstants.h"
#include "velk/core/Capability.h"

namespace discoverytest {

inline std::vector<std::string> CapabilityText(Core::Capability& root) {
    std::vector<std::string> classes;
    for (auto c = root.BeginChildren(); c != root.EndChildren(); ++c) {
        const std::string attribute = (*c)->GetAttributeText(ATTR_NAME_ATTRIBUTE_NAME);
        std::string text = attribute + ":";
        for (auto i = (*c)->BeginChildren(); i != (*c)->EndChildren(); ++i) {
            text += " " + (*i)->GetAttributeText(attribute);
            if ((*i)->HasAttributeValue(ATTR_NAME_DEFAULT_VALUE, ATTR_VALUE_DEFAULT_VALUE_TRUE)) text += "+default";
            if ((*i)->HasAttributeValue(ATTR_NAME_CURRENT_VALUE, ATTR_VALUE_CURRENT_VALUE_TRUE)) text += "+current";
            const std::vector<std::string> carried = CapabilityText(**i);
            for (std::size_t k = 0; k < carried.size(); ++k) text += (k == 0 ? "{" : "; ") + carried[k];
            if (!carried.empty()) text += "}";
        }
        classes.push_back(text);
    }
    return classes;
}

}  // namespace discoverytest

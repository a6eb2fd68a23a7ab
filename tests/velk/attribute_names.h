#pragma once
// The names of an attribute store in iteration order, for the attribute and
// result tests.

#include "velk/core/AttributeSource.h"

#include <string>
#include <vector>

inline std::vector<std::string> namesOf(const Core::AttributeSource& source) {
    std::vector<std::string> names;
    for (auto it = source.BeginAttributes(); it != source.EndAttributes(); ++it) names.push_back(it->first);
    return names;
}

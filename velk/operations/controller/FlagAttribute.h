#pragma once
// Two-valued flag attributes: the value of a flag is its name with
// "ATTR_NAME_" turned into "ATTR_VALUE_" and "_TRUE" or "_FALSE" appended.

#include <string>

#include "velk/core/AttributeSource.h"
#include "velk/core/AttributeSubscriber.h"

namespace Operations {

std::string FlagValue(const std::string& name, bool value);

// Hands (name, its flag value) to the target, replacing an earlier value.
void PublishFlag(Core::AttributeSubscriber& target, const std::string& name, bool value);

// The source holds the flag with its true value, exactly.
bool IsFlagTrue(const Core::AttributeSource& source, const std::string& name);

}  // namespace Operations

#pragma once
// The nodes of a write operation's capability description: a settable text
// attribute that takes its values from a closed list (one at a time, or several
// with the multiple cardinality), and one of its values with its default and
// current marks.

#include <string>

#include "velk/core/Capability.h"
#include "velk/core/SharedPtr.h"

namespace Operations {

Common::shared_ptr<Core::Capability> TextClass(const std::string& attributeName, const std::string& cardinality);
Common::shared_ptr<Core::Capability> SingleTextClass(const std::string& attributeName);
Common::shared_ptr<Core::Capability> ValueInstance(const std::string& value, bool isDefault, bool isCurrent);
// A settable attribute of one value of its instance type given freely
// (a number, a text, a file name).
Common::shared_ptr<Core::Capability> OpenClass(const std::string& attributeName, const std::string& instanceType);
// ATTR_NAME_FIRMWARE_FILE_NAME, a file name, with the empty name as default.
Common::shared_ptr<Core::Capability> FirmwareFileClass();

}  // namespace Operations

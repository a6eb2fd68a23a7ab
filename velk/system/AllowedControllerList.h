#pragma once
// The controller names the controller discovery filter admits, filled by the
// controller-discovery write operation. The process-wide instance starts
// empty and refuses duplicates; every member takes the command-cache lock.

#include <string>

#include "velk/core/List.h"

namespace Core::SysMod {

class AllowedControllerList {
public:
    explicit AllowedControllerList(bool allowDuplicates = false);

    // Appends the name, unless duplicates are refused and an equal name
    // (compared exactly, case included) is present.
    void add(const std::string& name);
    void clear();
    bool contains(const std::string& name) const;

private:
    Common::list<std::string> names_;
    bool allowDuplicates_;
};

AllowedControllerList& GetAllowedControllerList();

}  // namespace Core::SysMod

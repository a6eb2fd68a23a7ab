#pragma once
// Filters on the array controller at or above a device: its status must be
// OK, and array discovery also needs a controller that is neither in HBA
// mode (or about to be) nor, in mixed mode, connected to a drive whose port
// modes do not match.

#include "velk/core/Filter.h"

namespace Operations {

class FilterControllerStatusNoEncryptionLockoutCheck : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

class FilterControllerStatusHBAMode : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

// The status filter, then, when it allows, the HBA-mode filter.
class DiscoverArrayFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

}  // namespace Operations

#pragma once
// The availability filter of the flash operations: the array controller at or
// above the device must be OK and not locked by controller encryption.
// Filters that build on it evaluate it first and test their own conditions
// only while it allows.

#include "velk/core/Filter.h"

namespace Operations {

class FilterControllerStatus : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

}  // namespace Operations

#pragma once
// Where the storage enclosure discovery runs: on an array controller whose
// status is OK, and on a CSMI host bus adapter; nowhere else.

#include "velk/core/Filter.h"

namespace Operations {

class DiscoverStorageEnclosureFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

}  // namespace Operations

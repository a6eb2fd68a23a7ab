// IOCTL_STORAGE_QUERY_PROPERTY as the adapter scan sends it: whether an
// adapter's port driver has the miniport property.
#pragma once

#include "transport.h"

namespace sim {

class StorageQuery : public Transport {
public:
    const char* name() const override { return "STORAGE_QUERY_PROPERTY"; }
    uint32_t controlCode() const override;
    ControlReply handle(const ControlRequest& request, RequestRecord& record) const override;
};

} // namespace sim

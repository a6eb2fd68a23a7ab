// IOCTL_STORAGE_QUERY_PROPERTY: on an adapter's object, whether its port
// driver has the miniport property (the adapter scan's probe) and the
// adapter property; on a disk's or volume's object, the disk's device,
// identifier and alignment properties and its adapter's property.
#pragma once

#include "transport.h"

namespace sim {

class StorageQuery : public Transport {
public:
    // "PROPERTY p QUERY q".
    static std::string commandName(uint32_t property, uint32_t type);
    static bool isCommandName(const std::string& name);
    const char* name() const override { return "STORAGE_QUERY_PROPERTY"; }
    uint32_t controlCode() const override;
    ControlReply handle(const ControlRequest& request, RequestRecord& record) const override;
};

} // namespace sim

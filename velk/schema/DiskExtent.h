#pragma once
// One partition of a storage volume's disk. Everything it knows is in its
// attributes; it takes no commands.

#include <cstdint>
#include <string>

#include "velk/core/CloneableInherit.h"
#include "velk/core/DeviceComposite.h"
#include "velk/core/List.h"
#include "velk/core/OperationRegistry.h"
#include "velk/system/DiskExtentInfo.h"

namespace Schema {

class DiskExtent
    : public Common::CloneableInherit<Core::DeviceComposite, Common::shared_ptr<Core::Device>, DiskExtent>,
      public DeviceOperationRegistry<DiskExtent> {
public:
    // Publishes the number, offset and size in decimal and the mount point,
    // "Offline" when it is empty.
    DiskExtent(const uint32_t* number, const uint64_t* offset, const uint64_t* size, const std::string& mountPoint);
    DiskExtent(const DiskExtent& other);
    ~DiskExtent() override;

    // Another disk extent with the same number; an extent without a number is
    // never the same as any.
    bool IsSameDevice(Common::shared_ptr<Core::Device> other) override;
    // The storage volume's id, ",DE:" and the extent number.
    std::string BuildUniqueId() override;
    Core::OperationReturn AcceptOperation(Core::VisitorDevice& operation) override;

    // One record per partition of the disk the address names; none when the
    // disk cannot be opened or its layout cannot be read.
    static Common::list<DiskExtentInfo> ReadDiskExtents(const std::string& diskAddress);
};

}  // namespace Schema

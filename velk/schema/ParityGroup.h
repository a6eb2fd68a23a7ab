#pragma once
// One parity group of a logical drive: a numbered child of the logical drive that
// lists the device numbers of its member physical drives.

#include <cstdint>
#include <string>

#include "velk/core/CloneableInherit.h"
#include "velk/core/DeviceComposite.h"
#include "velk/core/List.h"
#include "velk/core/OperationRegistry.h"

namespace Schema {

class ParityGroup
    : public Common::CloneableInherit<Core::DeviceComposite, Common::shared_ptr<Core::Device>, ParityGroup>,
      public DeviceOperationRegistry<ParityGroup> {
public:
    using DriveNumbers = Common::list<unsigned short>;

    ParityGroup(uint8_t number, const DriveNumbers& drives);
    ParityGroup(const ParityGroup& other);
    ~ParityGroup() override;

    // Another parity group with the same number; a group without a number is
    // never the same as any.
    bool IsSameDevice(Common::shared_ptr<Core::Device> other) override;
    // Takes the twin's member list.
    void Update(Common::shared_ptr<Core::Device> twin) override;
    // The logical drive's id, ",PG:" and the group number.
    std::string BuildUniqueId() override;
    Core::OperationReturn AcceptOperation(Core::VisitorDevice& operation) override;

    // The member drives' device numbers in the order discovery found them.
    const DriveNumbers& GetDriveNumbers() const { return drives_; }

private:
    DriveNumbers drives_;
};

}  // namespace Schema

#pragma once
// A logical drive (volume) configured on a RAID controller, below its array.
// Controller commands go up to the controller; SCSI commands and block I/O go
// to the logical drive's own address. The class also reads the texts and
// counts that the logical-drive operations take from the controller's
// logical-drive replies.

#include <cstdint>
#include <string>

#include "velk/commands/LogicalDriveTraits.h"
#include "velk/core/CloneableInherit.h"
#include "velk/core/DeviceComposite.h"
#include "velk/core/OperationRegistry.h"
#include "velk/system/BMICForwardDevice.h"
#include "velk/system/ConcreteLogicalIODevice.h"
#include "velk/system/ConcreteSCSIDevice.h"

namespace Schema {

class LogicalDrive
    : public Common::CloneableInherit<Core::DeviceComposite, Common::shared_ptr<Core::Device>, LogicalDrive>,
      public BMICForwardDevice,
      public ConcreteSCSIDevice,
      public ConcreteLogicalIODevice,
      public DeviceOperationRegistry<LogicalDrive> {
public:
    LogicalDrive(uint16_t number, const std::string& address);
    LogicalDrive(const LogicalDrive& other);
    ~LogicalDrive() override;

    // Same drive number (texts as they stand); controller, array and address
    // take no part.
    bool IsSameDevice(Common::shared_ptr<Core::Device> other) override;
    // The controller's id, ",LD:" and the drive number.
    std::string BuildUniqueId() override;
    Core::OperationReturn AcceptOperation(Core::VisitorDevice& operation) override;

    // The drive number attribute read as a 16-bit number; 0 when absent.
    uint16_t GetDriveNumber();

    // The status text of a logical-drive status reply: the code of byte 0,
    // and an OK drive whose byte 538 has bit 7 set is being erased.
    static std::string StatusText(const _LOGICAL_DRIVE_STATUS& reply);
    // The RAID level text of a fault tolerance code and its qualifiers
    // (configuration bytes 12, 6 and the 16-bit value at 14); empty for a
    // combination without one.
    static std::string RaidLevelText(uint8_t faultTolerance, uint8_t g, uint16_t w);
    // The data offset and blocks per drive of a configuration reply. Under a
    // controller that supports drives beyond 2 TiB a 32-bit field of
    // 0xFFFFFFFF points to its 64-bit field.
    void GetBlockCounts(const _LOGICAL_DRIVE_CONFIG& reply, uint64_t& dataOffset, uint64_t& blocksPerDrive);
    // The same for a reply read on behalf of any device below the controller
    // (an array reading its logical drives' layout).
    static void GetBlockCounts(Common::shared_ptr<Core::Device> device, const _LOGICAL_DRIVE_CONFIG& reply,
                               uint64_t& dataOffset, uint64_t& blocksPerDrive);
    // Appends a value to the multi-valued state attribute and publishes it again.
    void AddState(const std::string& text);
    // Whether this drive and the other logical drive of the controller form
    // the two halves of a split mirror set.
    bool IsSplitMirrorPartner(Common::shared_ptr<Core::Device> controller, LogicalDrive& other);
};

}  // namespace Schema

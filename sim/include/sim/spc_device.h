// A logical unit that answers only the commands every SCSI unit shares
// (INQUIRY with its VPD pages, TEST UNIT READY, REQUEST SENSE, REPORT LUNS),
// of any peripheral device type: a tape drive, an enclosure services device,
// a storage array controller. An enclosure services device also answers
// its diagnostic pages and component version buffer from its enclosure.
#pragma once

#include <span>
#include <string>

#include "sim/scsi_logical_unit.h"
#include "sim/ses_pages.h"

namespace sim {

namespace scsi {
// Peripheral device types (SPC).
enum PeripheralType : uint8_t {
    kDirectAccess = 0x00,
    kSequentialAccess = 0x01,
    kStorageArrayController = 0x0C,
    kEnclosureServices = 0x0D,
    kUnknownDeviceType = 0x1F,
};
} // namespace scsi

class SpcDevice : public scsi::LogicalUnit {
public:
    // `designators` follow the unit's own in VPD page 0x83; `raw` replies
    // are answered as given.
    SpcDevice(std::string name, uint8_t deviceType, scsi::Identity identity,
              std::vector<scsi::Designator> designators = {}, scsi::RawReplies raw = {});

    void setEnclosure(ses::Enclosure enclosure);
    // For the command handlers, which run under the unit's lock.
    const ses::Enclosure& enclosureLocked() const { return enclosure_; }

protected:
    std::span<const scsi::CommandRow> commands() const override;

private:
    ses::Enclosure enclosure_;
};

} // namespace sim

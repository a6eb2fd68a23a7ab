// The part of every simulated SCSI logical unit that SPC defines: identity,
// standard INQUIRY and the VPD pages 0x00, 0x80 and 0x83, TEST UNIT READY,
// REQUEST SENSE, REPORT LUNS and pending unit attentions. A device kind
// derives from it and adds its command rows and pages.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "sim/scsi_designator.h"
#include "sim/target.h"

namespace sim {
class FirmwareDownload;
struct DeviceState;
} // namespace sim

namespace sim::scsi {

// Replies a unit gives as they were described, in place of those it would
// build: not judged, only cut to the allocation length.
struct RawReplies {
    std::optional<std::vector<uint8_t>> inquiry;  // standard INQUIRY data
    std::map<uint8_t, std::vector<uint8_t>> vpdPages;
    std::optional<std::vector<uint8_t>> reportLuns;  // REPORT LUNS parameter data
    std::map<uint8_t, std::vector<uint8_t>> logPages;  // LOG SENSE pages, by page code
    // MODE SENSE(10) parameter data (header, descriptors, page), by page code
    std::map<uint8_t, std::vector<uint8_t>> modePages;
    // RECEIVE DIAGNOSTIC RESULTS pages of an enclosure processor, by page code
    std::map<uint8_t, std::vector<uint8_t>> diagnosticPages;
};

struct Identity {
    std::string vendor;    // 8 characters at most
    std::string product;   // 16
    std::string revision;  // 4
    std::string serial;    // unit serial number (VPD 0x80)
    uint64_t naa = 0;      // NAA designator (VPD 0x83); 0 when the unit has none
};

class LogicalUnit;

// One row of a device kind's command table.
struct CommandRow {
    uint8_t opcode;
    // For commands told apart by byte 1, bits 4 to 0 (service actions, and
    // the modes of WRITE BUFFER).
    std::optional<uint8_t> serviceAction;
    uint8_t length;            // CDB length
    uint8_t mask[16];          // the bits each CDB byte may set (byte 0 unused)
    uint8_t allocationOffset;  // where the allocation length lies; 0 when none
    uint8_t allocationSize;
    bool passesUnitAttention;  // answered even while a unit attention is pending
    Result (*handle)(LogicalUnit& unit, const Command& command);
};

class LogicalUnit : public ScsiTarget {
public:
    LogicalUnit(std::string name, uint8_t deviceType, Identity identity, SenseFormat senseFormat);

    // Runs the table's checks, the pending unit attentions, then the row.
    Result execute(const Command& command) final;
    // A hard reset or power cycle: the unit's own reset work, then a pending
    // POWER ON, RESET, OR BUS DEVICE RESET OCCURRED.
    void reset();

    Identity identity() const;

    // For the command handlers, which run under the unit's lock.
    const Identity& identityLocked() const { return identity_; }
    Identity& identityLocked() { return identity_; }
    uint8_t deviceType() const { return deviceType_; }
    SenseFormat senseFormat() const { return senseFormat_; }
    // Takes the pending unit attention of highest precedence.
    std::optional<Sense> takeUnitAttention();
    // A VPD page, or none when the unit does not have it.
    virtual std::optional<std::vector<uint8_t>> vpdPage(uint8_t code) const;
    // Replies the unit was given as bytes (read under the unit's lock).
    const RawReplies& rawReplies() const { return raw_; }
    // Gives the unit these replies as bytes from now on, in place of those it
    // was described with (a test's hook: a fuzzer's input for each run).
    void setRawReplies(RawReplies raw);
    // What REQUEST SENSE reports when no unit attention is pending (an
    // operation in progress or failed); none by default. Called under the
    // unit's lock.
    virtual std::optional<Sense> standingCondition() const { return std::nullopt; }

protected:
    virtual std::span<const CommandRow> commands() const = 0;
    virtual std::vector<uint8_t> vpdPageCodes() const { return {0x00, 0x80, 0x83}; }
    virtual void onReset() {}
    // Designators VPD 0x83 lists after the NAA name and the T10 vendor
    // identification, and replies given as bytes; set before the unit answers.
    void setGiven(std::vector<Designator> designators, RawReplies raw);
    // For a unit with a firmware store: the revision it reports and the
    // store's state, kept between runs (under the unit's lock).
    void saveFirmware(const FirmwareDownload& firmware, DeviceState& state) const;
    void restoreFirmware(FirmwareDownload& firmware, const DeviceState& state);

    mutable std::mutex mutex_;

private:
    void raiseUnitAttention(const Sense& sense);

    const uint8_t deviceType_;
    Identity identity_;
    std::vector<Designator> designators_;
    RawReplies raw_;
    const SenseFormat senseFormat_;
    // Pending unit attentions, highest precedence first.
    std::vector<Sense> unitAttentions_;
};

// The rows every logical unit shares; a device kind's table starts with them.
extern const CommandRow kInquiryRow;
extern const CommandRow kTestUnitReadyRow;
extern const CommandRow kRequestSenseRow;
extern const CommandRow kReportLunsRow;

} // namespace sim::scsi

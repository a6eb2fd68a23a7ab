/*
 * Holds one command's completion status and the process-wide rule lists that turn it into status
 * text. ClearStatus resets the fields before a send, and JudgeCompletion records the outcome.
 * IsStatusMapped and GetStatusText then walk the rules in list order. Both lists are
 * function-local statics holding their defaults, and an added rule always goes to the end of its
 * list.
 */
#include "velk/commands/SCSIStatus.h"

#include "velk/core/AttributeConstants.h"

namespace {

// A null rule text gives an empty string, so std::string is never built from a null pointer.
std::string TextOf(const char* text) { return text == nullptr ? std::string() : std::string(text); }

}  // namespace

// Every send resets the fields before it starts; they start cleared so that a
// status read before the first send is defined.
SCSIStatus::SCSIStatus()
    : bDeviceReached(false),
      i32LowLevelStatus(0),
      wCommandStatus(0),
      bScsiStatus(0),
      bSenseKey(0),
      bASC(0),
      bASCQ(0),
      bSenseKeySpecific{0, 0, 0},
      bMovedShort(false) {}

SCSIStatus::~SCSIStatus() = default;

void SCSIStatus::ClearStatus() {
    bDeviceReached = true;
    i32LowLevelStatus = 0;
    wCommandStatus = 0;
    bScsiStatus = 0;
    bSenseKey = 0;
    bASC = 0;
    bASCQ = 0;
    bSenseKeySpecific[0] = bSenseKeySpecific[1] = bSenseKeySpecific[2] = 0;
    bMovedShort = false;
}

Common::list<SCSIStatus::StatusRule>& SCSIStatus::StatusRules() {
    // Created with its defaults exactly once, also when threads race to it.
    static Common::list<StatusRule> rules = [] {
        Common::list<StatusRule> defaults;
        // Command status 0 and SCSI status 0 with sense key, ASC and ASCQ all 0 maps to success;
        // all five fields must equal 0.
        defaults.push_back(StatusRule{0, 0, 0, 0, 0, ATTR_VALUE_STATUS_SUCCESS});
        // Data underrun and overrun are successes whatever the sense data says.
        defaults.push_back(StatusRule{2, kAnyByte, kAnyByte, kAnyByte, kAnyByte, ATTR_VALUE_STATUS_SUCCESS});
        defaults.push_back(StatusRule{3, kAnyByte, kAnyByte, kAnyByte, kAnyByte, ATTR_VALUE_STATUS_SUCCESS});
        // Command status 4 fails whatever the other fields hold. Because the first match wins, an
        // added status-4 rule with specific sense values never takes effect unless this one is
        // removed first.
        defaults.push_back(StatusRule{4, kAnyByte, kAnyByte, kAnyByte, kAnyByte, ATTR_VALUE_STATUS_FAILURE});
        return defaults;
    }();
    return rules;
}

Common::list<SCSIStatus::LowLevelStatusRule>& SCSIStatus::LowLevelStatusRules() {
    static Common::list<LowLevelStatusRule> rules = [] {
        Common::list<LowLevelStatusRule> defaults;
        // Only transport code 0 is mapped by default; any other code without an added rule reads
        // as a communication error.
        defaults.push_back(LowLevelStatusRule{0, ATTR_VALUE_STATUS_SUCCESS});
        return defaults;
    }();
    return rules;
}

void SCSIStatus::AddStatusRule(const std::uint16_t& commandStatus, const std::uint8_t& scsiStatus,
                               const std::uint8_t& senseKey, const std::uint8_t& asc, const std::uint8_t& ascq,
                               const char* text) {
    // Removing first keeps one rule per key. For example, re-adding (0,0,0,0,0) with new text
    // changes that rule's text and places it last, behind any earlier rule that also matches.
    RemoveStatusRule(commandStatus, scsiStatus, senseKey, asc, ascq);
    StatusRules().push_back(StatusRule{commandStatus, scsiStatus, senseKey, asc, ascq, text});
}

void SCSIStatus::RemoveStatusRule(const std::uint16_t& commandStatus, const std::uint8_t& scsiStatus,
                                  const std::uint8_t& senseKey, const std::uint8_t& asc, const std::uint8_t& ascq) {
    Common::list<StatusRule>& rules = StatusRules();
    // This is a linear search. Erase is followed by an immediate return, so the invalidated
    // iterator is never advanced.
    for (auto it = rules.begin(); it != rules.end(); ++it) {
        if (it->commandStatus == commandStatus && it->scsiStatus == scsiStatus && it->senseKey == senseKey &&
            it->asc == asc && it->ascq == ascq) {
            rules.erase(it);
            return;
        }
    }
}

void SCSIStatus::AddLowLevelStatusRule(const std::int32_t& lowLevelStatus, const char* text) {
    RemoveLowLevelStatusRule(lowLevelStatus);
    LowLevelStatusRules().push_back(LowLevelStatusRule{lowLevelStatus, text});
}

void SCSIStatus::RemoveLowLevelStatusRule(const std::int32_t& lowLevelStatus) {
    Common::list<LowLevelStatusRule>& rules = LowLevelStatusRules();
    for (auto it = rules.begin(); it != rules.end(); ++it) {
        if (it->lowLevelStatus == lowLevelStatus) {
            rules.erase(it);
            return;
        }
    }
}

bool SCSIStatus::Matches(const StatusRule& rule) const {
    // A rule of {2, 0xFF, 0xFF, 0xFF, 0xFF} matches command status 2 with any SCSI status and any
    // sense; {0, 0, 0, 0, 0} matches only an all-zero status.
    return (rule.commandStatus == kAnyCommandStatus || rule.commandStatus == wCommandStatus) &&
           (rule.scsiStatus == kAnyByte || rule.scsiStatus == bScsiStatus) &&
           (rule.senseKey == kAnyByte || rule.senseKey == bSenseKey) && (rule.asc == kAnyByte || rule.asc == bASC) &&
           (rule.ascq == kAnyByte || rule.ascq == bASCQ);
}

bool SCSIStatus::IsStatusMapped() const {
    // These two cases count as mapped without any rule, because GetStatusText always has an answer
    // for them.
    if (!bDeviceReached || bMovedShort) return true;
    const Common::list<StatusRule>& rules = StatusRules();
    for (auto it = rules.begin(); it != rules.end(); ++it) {
        if (Matches(*it)) return true;
    }
    return false;
}

std::string SCSIStatus::GetStatusText() const {
    // Moving short outranks the rules: a status-2 underrun that the defaults call success still
    // reads as failure here.
    if (bDeviceReached && bMovedShort) {
        return ATTR_VALUE_STATUS_FAILURE;
    }
    if (bDeviceReached) {
        const Common::list<StatusRule>& rules = StatusRules();
        for (auto it = rules.begin(); it != rules.end(); ++it) {
            if (Matches(*it)) return TextOf(it->text);
        }
        // A device that was reached but whose statuses match no rule reads as failure.
        return ATTR_VALUE_STATUS_FAILURE;
    }
    // Only an unreached device gets here. Its transport code picks the text, and a code with no
    // low-level rule gives communication error.
    const Common::list<LowLevelStatusRule>& rules = LowLevelStatusRules();
    for (auto it = rules.begin(); it != rules.end(); ++it) {
        if (it->lowLevelStatus == i32LowLevelStatus) return TextOf(it->text);
    }
    return ATTR_VALUE_STATUS_COMMUNICATION_ERROR;
}

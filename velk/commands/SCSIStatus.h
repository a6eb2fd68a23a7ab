#pragma once
// Completion status of a controller or SCSI command, and the process-wide
// rules that turn it into the library's ATTR_VALUE_STATUS_* text.
//
// A command that reached the device is judged by the status rules, keyed by
// command status, SCSI status, sense key, ASC and ASCQ (0xFFFF / 0xFF match
// anything); the first matching rule in list order wins. A command that did
// not reach the device is judged by the low-level rules, keyed by the
// transport's error code. Rules are added while the library initialises and
// only read afterwards; the rule texts are the library's constants, not copies.

#include "velk/core/List.h"

#include <cstdint>
#include <string>

class SCSIStatus {
public:
    struct StatusRule {
        std::uint16_t commandStatus;
        std::uint8_t scsiStatus;
        std::uint8_t senseKey;
        std::uint8_t asc;
        std::uint8_t ascq;
        const char* text;
    };

    struct LowLevelStatusRule {
        std::int32_t lowLevelStatus;
        const char* text;
    };

    static constexpr std::uint16_t kAnyCommandStatus = 0xFFFF;
    static constexpr std::uint8_t kAnyByte = 0xFF;

    SCSIStatus();
    virtual ~SCSIStatus();

    // Replaces any rule with the same five key values, then appends the rule.
    static void AddStatusRule(const std::uint16_t& commandStatus, const std::uint8_t& scsiStatus,
                              const std::uint8_t& senseKey, const std::uint8_t& asc, const std::uint8_t& ascq,
                              const char* text);
    // Removes the first rule whose key values equal these (wildcards compared as values).
    static void RemoveStatusRule(const std::uint16_t& commandStatus, const std::uint8_t& scsiStatus,
                                 const std::uint8_t& senseKey, const std::uint8_t& asc, const std::uint8_t& ascq);
    static void AddLowLevelStatusRule(const std::int32_t& lowLevelStatus, const char* text);
    static void RemoveLowLevelStatusRule(const std::int32_t& lowLevelStatus);

    // The rule lists, created with their default rules on first use.
    static Common::list<StatusRule>& StatusRules();
    static Common::list<LowLevelStatusRule>& LowLevelStatusRules();

    // True when the command did not reach the device, moved short, or a
    // status rule matches.
    bool IsStatusMapped() const;
    // ATTR_VALUE_STATUS_FAILURE for a command that moved short.
    std::string GetStatusText() const;

    std::int32_t GetLowLevelStatus() const { return i32LowLevelStatus; }
    std::uint16_t GetCommandStatus() const { return wCommandStatus; }
    std::uint8_t GetScsiStatus() const { return bScsiStatus; }
    std::uint8_t GetSenseKey() const { return bSenseKey; }
    std::uint8_t GetASC() const { return bASC; }
    std::uint8_t GetASCQ() const { return bASCQ; }

protected:
    // Clears every field for a new send: the device counts as reached until
    // the transport says otherwise.
    void ClearStatus();

    // Judges a finished send from its request's statuses. A transport
    // failure keeps its code and marks the device unreached. A send that
    // `movedShort` says moved short what the command needs whole (data sent
    // out that the device took only in part, a reply cut short of what it
    // holds) fails whatever its statuses, a data underrun or overrun among
    // them. Otherwise a clean completion returns what the command made of
    // it (`executed`); any other keeps the command and SCSI statuses, has
    // `decodeSense` fill the sense fields, and counts as success only for
    // command status 2 or 3 (data underrun or overrun).
    template <class DecodeSense>
    bool JudgeCompletion(std::int32_t lowLevelStatus, std::uint16_t commandStatus, std::uint8_t scsiStatus,
                         bool executed, bool movedShort, DecodeSense&& decodeSense)
    {
        if (lowLevelStatus != 0) {
            i32LowLevelStatus = lowLevelStatus;
            bDeviceReached = false;
            return false;
        }
        bMovedShort = movedShort;
        if (commandStatus == 0 && scsiStatus == 0) {
            return executed && !bMovedShort;
        }
        wCommandStatus = commandStatus;
        bScsiStatus = scsiStatus;
        decodeSense();
        return !bMovedShort && (wCommandStatus == 2 || wCommandStatus == 3);
    }

    bool bDeviceReached;
    std::int32_t i32LowLevelStatus;
    std::uint16_t wCommandStatus;
    std::uint8_t bScsiStatus;
    std::uint8_t bSenseKey;
    std::uint8_t bASC;
    std::uint8_t bASCQ;
    std::uint8_t bSenseKeySpecific[3];
    // The device moved short what the command needs whole: data sent out
    // that it took only in part, or a reply cut short. A failure whatever
    // the status rules make of the statuses.
    bool bMovedShort;

private:
    bool Matches(const StatusRule& rule) const;
};

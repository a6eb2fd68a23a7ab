/*
 * Decodes wear-log fields and turns a supported-pages bitmap into a code set and its list text. It
 * also computes and publishes the wear-out estimate. The protocol readers call these helpers after
 * sending their own commands. PublishWearOutEstimate clears both warnings when no estimate can be
 * made, whereas EstimateWearOut alone lets a caller publish nothing in that case.
 */
#include "velk/operations/drive/ExtendedInfoValues.h"

#include <cstdio>
#include <limits>

#include "velk/commands/ScsiCommand.h"
#include "velk/core/AttributeValue.h"
#include "velk/core/Conversions.h"
#include "velk/core/Device.h"
#include "velk/core/Pair.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/drive/ReadExtendedInfo.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

using Attribute = Common::pair<std::string, Core::AttributeValue>;

// These are byte offsets into the wear log, each read as two big-endian bytes, so the buffer must
// reach offset 29. ReadWearLog enforces that at compile time.
constexpr std::size_t kPowerOnHours = 18;
constexpr std::size_t kUtilization = 26;
constexpr std::size_t kLogFull = 28;
constexpr double kFullEndurance = 100.0;
constexpr double kWarningDays = 56.0;
constexpr double kTwoPercentLeft = 98.0;
constexpr double kFivePercentLeft = 95.0;
constexpr uint32_t kLogSenseSeconds = 15;

uint16_t BigEndianWord(const uint8_t* log, std::size_t at)
{
    // For example, bytes 0x01 0x2C give 300.
    return static_cast<uint16_t>(log[at] << 8 | log[at + 1]);
}

}  // namespace

std::bitset<256> LogCodesOfBitmap(const uint8_t (&bitmap)[kLogCodeBitmapBytes])
{
    std::bitset<256> codes;
    for (std::size_t code = 0; code < codes.size(); ++code) {
        // For example, code 0x2F (47) is bit 7 of byte 5.
        codes[code] = ((bitmap[code / 8] >> (code % 8)) & 1) != 0;
    }
    return codes;
}

void SetLogCodeList(Core::Device& drive, const std::bitset<256>& codes)
{
    std::string text;
    for (std::size_t code = 0; code < codes.size(); ++code) {
        if (codes.test(code)) {
            // Two hex digits, a blank and the terminator fill exactly four bytes. Codes stop at
            // 0xFF, so no entry is cut short.
            char entry[4];
            std::snprintf(entry, sizeof entry, "%02x ", static_cast<unsigned>(code));
            text += entry;
        }
    }
    drive.AddAttribute(Attribute(ATTR_NAME_EXINFO_SUPPORTED_LOG_PAGE_LIST, Core::AttributeValue(text)));
}

void PublishDriveValue(Core::Device& drive, const char* name, const std::string& text)
{
    Core::AttributePublisher::Publish(drive, Attribute(name, Core::AttributeValue(text)), false);
}

WearLogValues ReadWearLogFields(const uint8_t* log)
{
    WearLogValues values;
    values.powerOnHours = BigEndianWord(log, kPowerOnHours);
    // The raw value is in hundredths of a percent, so 1234 becomes 12.34.
    values.utilization = BigEndianWord(log, kUtilization) / 100.0;
    // Only FFh in both bytes counts as full; any other pair reads as not full.
    values.full = log[kLogFull] == 0xFF && log[kLogFull + 1] == 0xFF;
    return values;
}

void PublishPowerOnHours(Core::Device& drive, const WearLogValues& values)
{
    PublishDriveValue(drive, ATTR_NAME_EXINFO_POWER_ON_HOURS, Common::UShortToString(values.powerOnHours));
}

void PublishUtilization(Core::Device& drive, const WearLogValues& values)
{
    PublishDriveValue(drive, ATTR_NAME_EXINFO_SSD_UTILIZATION, Common::NumberToString<double>(values.utilization));
}

void PublishLogFull(Core::Device& drive, const WearLogValues& values)
{
    PublishFlag(drive, ATTR_NAME_EXINFO_LOG_FULL, values.full);
}

std::optional<WearOutEstimate> EstimateWearOut(double utilization, double hours)
{
    // Utilization above 100 is limited to 100, so the remaining endurance never goes negative.
    const double used = utilization < kFullEndurance ? utilization : kFullEndurance;
    // The negated comparisons also reject NaN, so a NaN in either input gives no estimate.
    if (!(hours > 0) || !(used > 0)) {
        return std::nullopt;
    }
    // Worked example: 10 percent used in 2400 hours is 10 / 2400 * 24 = 0.1 percent a day, so (100
    // - 10) / 0.1 = 900 days. At 100 percent used the result is 0 days.
    const double days = (kFullEndurance - used) / ((used / hours) * 24.0);
    WearOutEstimate estimate;
    // A count past the 64-bit range (hours a drive cannot have run) is
    // shown as the largest one rather than wrapped.
    constexpr double kLargest = static_cast<double>(std::numeric_limits<uint64_t>::max());
    estimate.days = days >= kLargest ? std::numeric_limits<uint64_t>::max() : static_cast<uint64_t>(days);
    // The limit is inclusive, so exactly 56 days, or 0 days at full endurance, sets the warning.
    estimate.within56Days = days <= kWarningDays;
    // The thresholds are checked from the higher one down: 98 or more gives the 2-percent warning,
    // from 95 up to 98 the 5-percent one, and anything below gives none.
    estimate.utilizationWarning = used >= kTwoPercentLeft    ? ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_2PERCENT
                                  : used >= kFivePercentLeft ? ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_5PERCENT
                                                             : ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_NONE;
    return estimate;
}

void PublishEstimate(Core::Device& drive, const WearOutEstimate& estimate)
{
    PublishDriveValue(drive, ATTR_NAME_EXINFO_SSD_REMAINING_DAYS_UNTIL_WEAROUT, Common::UInt64ToString(estimate.days));
    PublishFlag(drive, ATTR_NAME_EXINFO_HAS_56DAY_WARNING, estimate.within56Days);
    PublishDriveValue(drive, ATTR_NAME_EXINFO_HAS_UTILIZATION_WARNING, estimate.utilizationWarning);
}

void PrepareLogSense(ScsiCommand& command)
{
    command.SetTimeout(kLogSenseSeconds);
    command.SetCacheLookupDisabled(true);
}

void ReadExtendedInfo::PublishWearOutEstimate(Core::Device& drive, double utilization, double hours)
{
    if (const std::optional<WearOutEstimate> estimate = EstimateWearOut(utilization, hours)) {
        PublishEstimate(drive, *estimate);
        return;
    }
    // With no estimate the remaining days are not published, but the 56-day flag is still set to
    // false and the utilization warning to none.
    PublishFlag(drive, ATTR_NAME_EXINFO_HAS_56DAY_WARNING, false);
    PublishDriveValue(drive, ATTR_NAME_EXINFO_HAS_UTILIZATION_WARNING, ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_NONE);
}

}  // namespace Operations

// The physical-drive read's health figures from the identify reply: a solid
// state drive's extended (gas gauge) information with its wear-out estimate,
// and the drive's temperatures.
#include <algorithm>
#include <cstdint>

#include "velk/core/AttributeValue.h"
#include "velk/core/Conversions.h"
#include "velk/core/Pair.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/operations/drive/PublishValue.h"
#include "velk/operations/drive/ReadPhysicalDriveInfo.h"
#include "velk/operations/identity/ControllerProductCodes.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

constexpr std::size_t kExtendedFlags = 1222;  // bit 9 wear-out trip, bit 10 extended information valid
constexpr unsigned kWearOutTripBit = 9;
constexpr unsigned kExtendedInfoBit = 10;
constexpr std::size_t kPowerOnHours = 1858;
constexpr std::size_t kUsage = 1860;  // bits 0-14 hundredths of a percent, bit 15 log full
constexpr uint16_t kUsageMask = 0x7FFF;
constexpr unsigned kLogFullBit = 15;

constexpr std::size_t kCurrentTemperature = 1792;
constexpr std::size_t kTemperatureThreshold = 1793;
constexpr std::size_t kMaximumTemperature = 1794;
constexpr uint8_t kTemperatureNotReported = 0xFF;

// The controller vendor whose drives' maximum temperature is not reported.
constexpr const char* kVendorWithoutMaximumTemperature = "Cisco";

constexpr double kFullUsage = 100.0;
constexpr double kHoursPerDay = 24.0;
constexpr double kWearOutWarningDays = 56.0;
constexpr double kFivePercentWarningUsage = 95.0;
constexpr double kTwoPercentWarningUsage = 98.0;

// The days left until wear-out, with its two warnings, from the share of the
// endurance used so far over the hours it took.
void PublishWearOutEstimate(Schema::PhysicalDrive& drive, double usage, uint16_t hours)
{
    const double used = std::min(usage, kFullUsage);
    const double perDay = used / hours * kHoursPerDay;
    const double days = (kFullUsage - used) / perDay;
    PublishValue(drive, ATTR_NAME_EXINFO_SSD_REMAINING_DAYS_UNTIL_WEAROUT,
                 Common::NumberToString<unsigned int>(static_cast<uint32_t>(days)));
    PublishFlag(drive, ATTR_NAME_EXINFO_HAS_56DAY_WARNING, days <= kWearOutWarningDays);
    const char* warning = used < kFivePercentWarningUsage   ? ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_NONE
                          : used >= kTwoPercentWarningUsage ? ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_2PERCENT
                                                            : ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_5PERCENT;
    PublishValue(drive, ATTR_NAME_EXINFO_HAS_UTILIZATION_WARNING, warning);
}

// Adds a temperature as the 8-bit number it is.
void AddTemperature(Schema::PhysicalDrive& drive, const char* name, uint8_t degrees)
{
    drive.AddAttribute(Common::pair<std::string, Core::AttributeValue>(name, Core::AttributeValue(degrees)));
}

// The controller's vendor id, trimmed of the blanks that pad it in its
// identify data; empty without a controller or a vendor id.
std::string ControllerVendor(const Common::shared_ptr<Core::Device>& controller)
{
    if (!controller || !controller->HasAttribute(ATTR_NAME_CONTROLLER_VENDOR_ID)) return std::string();
    return Common::Trim(controller->GetAttributeText(ATTR_NAME_CONTROLLER_VENDOR_ID));
}

}  // namespace

void ReadPhysicalDriveInfo::PublishGasGauge(DriveVisit& visit)
{
    Schema::PhysicalDrive& drive = visit.drive;
    const uint16_t flags = ReplyShort(visit.identify, kExtendedFlags);
    const bool valid = Bit(flags, kExtendedInfoBit);
    PublishFlag(drive, ATTR_NAME_EXINFO_SUPPORTED, valid);
    if (!valid) return;

    const uint16_t hours = ReplyShort(visit.identify, kPowerOnHours);
    PublishValue(drive, ATTR_NAME_EXINFO_POWER_ON_HOURS, Common::UShortToString(hours));
    const bool trip = Bit(flags, kWearOutTripBit);
    PublishFlag(drive, ATTR_NAME_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT, trip);
    const uint16_t usageField = ReplyShort(visit.identify, kUsage);
    const double usage = (usageField & kUsageMask) / 100.0;
    PublishValue(drive, ATTR_NAME_EXINFO_SSD_UTILIZATION, Common::NumberToString<double>(usage));
    if (!trip && usage > 0.0 && hours != 0) PublishWearOutEstimate(drive, usage, hours);
    PublishFlag(drive, ATTR_NAME_EXINFO_LOG_FULL, Bit(usageField, kLogFullBit));
}

void ReadPhysicalDriveInfo::PublishTemperatures(DriveVisit& visit)
{
    Schema::PhysicalDrive& drive = visit.drive;
    const std::size_t length = visit.identify.byte_size();
    const uint8_t current = ReplyByte(visit.identify, kCurrentTemperature);
    if (length > kCurrentTemperature && current != 0 && current != kTemperatureNotReported) {
        AddTemperature(drive, ATTR_NAME_CURRENT_TEMPERATURE, current);
    }
    const uint8_t threshold = ReplyByte(visit.identify, kTemperatureThreshold);
    if (length > kTemperatureThreshold && threshold != 0) {
        AddTemperature(drive, ATTR_NAME_TEMPERATURE_THRESHOLD, threshold);
    }
    const uint8_t maximum = ReplyByte(visit.identify, kMaximumTemperature);
    if (length > kMaximumTemperature && ControllerVendor(visit.enclosing) != kVendorWithoutMaximumTemperature &&
        maximum != 0) {
        AddTemperature(drive, ATTR_NAME_MAXIMUM_TEMPERATURE, maximum);
    }
}

}  // namespace Operations

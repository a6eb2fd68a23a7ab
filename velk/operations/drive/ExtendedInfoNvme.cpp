// The NVMe drive's SMART / health information log (GET LOG PAGE): its
// status, critical warnings, temperature, endurance used and power-on
// hours, and the endurance trip or the wear-out estimate. When the log
// cannot be read, LOG SENSE through the drive's SCSI route gives the pages
// it lists and its temperature.

#include <bitset>
#include <cstdint>
#include <cstring>

#include "velk/commands/NVMECommand.h"
#include "velk/commands/ReadSupportedLogPages.h"
#include "velk/commands/ReadWLLPage.h"
#include "velk/core/Conversions.h"
#include "velk/core/Device.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/drive/ExtendedInfoValues.h"
#include "velk/operations/drive/ReadExtendedInfo.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

// Fields of the health log (little-endian).
constexpr std::size_t kCriticalWarning = 0;
constexpr std::size_t kCompositeTemperature = 1;  // kelvin
constexpr std::size_t kPercentageUsed = 5;
constexpr std::size_t kPowerOnHours = 128;  // the low 64 bits of 128

// Critical warning bits, in the order their attributes are published.
constexpr uint8_t kSpareBelowThreshold = 1u << 0;
constexpr uint8_t kTemperatureThreshold = 1u << 1;
constexpr uint8_t kReliabilityDegraded = 1u << 2;
constexpr uint8_t kReadOnly = 1u << 3;
constexpr uint8_t kVolatileBackupFailed = 1u << 4;
// The warnings that make the drive's status a predicted failure.
constexpr uint8_t kStatusWarnings = kSpareBelowThreshold | kTemperatureThreshold | kReliabilityDegraded | kReadOnly;

constexpr uint16_t kZeroCelsius = 273;
constexpr unsigned kFullEndurance = 100;

constexpr unsigned kInformationalExceptions = 0x2F;
// Parameter 0 of page 0x2F: the most recent temperature, degrees Celsius.
constexpr std::size_t kExceptionTemperature = 10;
constexpr uint8_t kNoTemperature = 0xFF;

uint64_t LittleEndian(const uint8_t* data, std::size_t at, std::size_t width)
{
    uint64_t value = 0;
    for (std::size_t i = width; i-- > 0;) {
        value = value << 8 | data[at + i];
    }
    return value;
}

void PublishHealth(Core::Device& drive, const uint8_t (&log)[NVMEGetLogPage::kLength])
{
    PublishDriveValue(drive, ATTR_NAME_INTERFACE, ATTR_VALUE_INTERFACE_NVME);
    PublishDriveValue(drive, ATTR_NAME_PROTOCOL, ATTR_VALUE_PROTOCOL_NVME);
    PublishDriveValue(drive, ATTR_NAME_MEDIA_TYPE, ATTR_VALUE_MEDIA_TYPE_SSD);

    const uint8_t warning = log[kCriticalWarning];
    PublishDriveValue(drive, ATTR_NAME_STATUS,
                      (warning & kStatusWarnings) != 0 ? ATTR_VALUE_STATUS_PREDICTIVE_FAILURE : ATTR_VALUE_STATUS_OK);
    PublishFlag(drive, ATTR_NAME_WARNING_AVAILABLE_SPARE_SPACE_BELOW_THRESHOLD, (warning & kSpareBelowThreshold) != 0);
    PublishFlag(drive, ATTR_NAME_WARNING_TEMPERATURE_EXCEEDED_CRITICAL_THRESHOLD,
                (warning & kTemperatureThreshold) != 0);
    PublishFlag(drive, ATTR_NAME_WARNING_DEVICE_RELIABILITY_DEGRADED, (warning & kReliabilityDegraded) != 0);
    PublishFlag(drive, ATTR_NAME_WARNING_MEDIA_IN_READ_ONLY_MODE, (warning & kReadOnly) != 0);
    PublishFlag(drive, ATTR_NAME_WARNING_VOLATILE_MEMORY_BACKUP_DEVICE_FAILED, (warning & kVolatileBackupFailed) != 0);

    // Degrees Celsius are published from 1 up; a reading at or below
    // freezing has no text here.
    const auto kelvin = static_cast<uint16_t>(LittleEndian(log, kCompositeTemperature, 2));
    if (kelvin > kZeroCelsius) {
        PublishDriveValue(drive, ATTR_NAME_CURRENT_TEMPERATURE,
                          Common::NumberToString<unsigned int>(static_cast<unsigned int>(kelvin - kZeroCelsius)));
    }

    const uint8_t used = log[kPercentageUsed];
    const uint64_t hours = LittleEndian(log, kPowerOnHours, 8);
    PublishDriveValue(drive, ATTR_NAME_EXINFO_SSD_UTILIZATION, Common::ByteToString(used));
    PublishDriveValue(drive, ATTR_NAME_EXINFO_POWER_ON_HOURS, Common::UInt64ToString(hours));

    const bool tripped = (warning & kReliabilityDegraded) != 0 && used >= kFullEndurance;
    if (!tripped) {
        ReadExtendedInfo::PublishWearOutEstimate(drive, used, static_cast<double>(hours));
    }
    PublishFlag(drive, ATTR_NAME_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT, tripped);
}

// The pages the SCSI route lists and, from page 0x2F, the temperature.
void ReadThroughScsi(Core::Device& drive, SCSIDevice& route)
{
    uint8_t bitmap[kLogCodeBitmapBytes] = {};
    ReadNVMESupportedLogPages list(bitmap);
    PrepareLogSense(list);
    if (!list.Send(route)) {
        return;
    }
    const std::bitset<256> pages = LogCodesOfBitmap(bitmap);
    SetLogCodeList(drive, pages);
    if (!pages.test(kInformationalExceptions)) {
        return;
    }
    uint8_t parameter[ReadWLLSmartPageParam0::kLength] = {};
    ReadWLLSmartPageParam0 read(parameter);
    PrepareLogSense(read);
    if (!read.Send(route)) {
        return;
    }
    const uint8_t celsius = parameter[kExceptionTemperature];
    if (celsius != 0 && celsius != kNoTemperature) {
        PublishDriveValue(drive, ATTR_NAME_CURRENT_TEMPERATURE, Common::ByteToString(celsius));
    }
}

}  // namespace

void ReadExtendedInfo::ReadNVMeHealthLog(Core::Device& drive, NVMEDevice& nvmeRoute, SCSIDevice& scsiRoute)
{
    NVMEGetLogPage read;
    const bool healthRead = read.Send(nvmeRoute);
    PublishFlag(drive, ATTR_NAME_EXINFO_SUPPORTED, healthRead);
    if (!healthRead) {
        ReadThroughScsi(drive, scsiRoute);
        return;
    }
    uint8_t log[NVMEGetLogPage::kLength];
    std::memcpy(log, read.GetData(), sizeof log);
    PublishHealth(drive, log);
}

}  // namespace Operations

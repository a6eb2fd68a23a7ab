#pragma once
// What the three log readers of the extended drive information share: the
// list text of the log codes a drive keeps, the wear log's fields (SAS page
// 0x36 and SATA log 0xB6 hold them at the same places), the wear-out
// estimate and the preparation of a LOG SENSE.

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

class ScsiCommand;

namespace Core {
class Device;
}

namespace Operations {

// A LOG SENSE list of supported pages as the command layer leaves it: bit n
// of the bitmap (bit n % 8 of byte n / 8) for page n.
constexpr std::size_t kLogCodeBitmapBytes = 32;
std::bitset<256> LogCodesOfBitmap(const uint8_t (&bitmap)[kLogCodeBitmapBytes]);

// Each set code in ascending order as two lower-case hexadecimal digits and
// one blank ("00 2f 36 "); set on the drive even when empty.
void SetLogCodeList(Core::Device& drive, const std::bitset<256>& codes);

// One text attribute on the drive, replacing an earlier value; an empty text
// is left out.
void PublishDriveValue(Core::Device& drive, const char* name, const std::string& text);

struct WearLogValues {
    uint16_t powerOnHours = 0;
    double utilization = 0;  // percent of rated endurance used
    bool full = false;
};

// The big-endian fields of a wear log: hours at 18, utilization in
// hundredths of a percent at 26, FFFFh at 28 when the log is full.
constexpr std::size_t kWearLogFields = 30;
WearLogValues ReadWearLogFields(const uint8_t* log);
template <std::size_t length>
WearLogValues ReadWearLog(const uint8_t (&log)[length])
{
    static_assert(length >= kWearLogFields, "the buffer holds every field of the wear log");
    return ReadWearLogFields(log);
}

// Hours, utilization ("%f") and whether the log is full, in that order.
void PublishPowerOnHours(Core::Device& drive, const WearLogValues& values);
void PublishUtilization(Core::Device& drive, const WearLogValues& values);
void PublishLogFull(Core::Device& drive, const WearLogValues& values);

struct WearOutEstimate {
    uint64_t days = 0;  // whole days left, saturated at the 64-bit range
    bool within56Days = false;
    const char* utilizationWarning = nullptr;
};

// The endurance left divided by the endurance used per day so far, with the
// utilization limited to 100 percent; none when the utilization or the hours
// are not above 0.
std::optional<WearOutEstimate> EstimateWearOut(double utilization, double hours);

// The remaining days, the 56-day warning and the utilization warning.
void PublishEstimate(Core::Device& drive, const WearOutEstimate& estimate);

// A LOG SENSE sent once: 15 seconds, never answered from the read cache.
void PrepareLogSense(ScsiCommand& command);

}  // namespace Operations

// The SAS solid-state drive's logs: LOG SENSE of the supported pages, of the
// wear page (0x36) and of the informational exceptions page (0x2F), whose
// general parameter tells whether the drive met its endurance limit and
// whose parameter 4 counts its power cycles.

#include <bitset>
#include <cstdint>
#include <optional>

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

constexpr unsigned kInformationalExceptions = 0x2F;
constexpr unsigned kWearPage = 0x36;
// Parameter 0: the informational exception's sense code and qualifier.
constexpr std::size_t kExceptionAsc = 8;
constexpr std::size_t kExceptionAscq = 9;
// Media impending failure, endurance limit met.
constexpr uint8_t kEnduranceAsc = 0x5D;
constexpr uint8_t kEnduranceAscq = 0x73;
// Parameter 4: the power-cycle count, big-endian.
constexpr std::size_t kPowerCycles = 8;

// The wear page's values, when the page could be read.
std::optional<WearLogValues> ReadWearPage(Core::Device& drive, SCSIDevice& route)
{
    uint8_t page[ReadWLLPage::kLength] = {};
    ReadWLLPage read(page);
    PrepareLogSense(read);
    if (!read.Send(route)) {
        return std::nullopt;
    }
    const WearLogValues values = ReadWearLog(page);
    PublishPowerOnHours(drive, values);
    PublishUtilization(drive, values);
    PublishLogFull(drive, values);
    return values;
}

// Whether the drive reports its endurance limit met; false when unread.
bool ReadEnduranceTrip(Core::Device& drive, SCSIDevice& route)
{
    uint8_t parameter[ReadWLLSmartPageParam0::kLength] = {};
    ReadWLLSmartPageParam0 read(parameter);
    PrepareLogSense(read);
    if (!read.Send(route)) {
        return false;
    }
    const bool tripped = parameter[kExceptionAsc] == kEnduranceAsc && parameter[kExceptionAscq] == kEnduranceAscq;
    PublishFlag(drive, ATTR_NAME_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT, tripped);
    return tripped;
}

void ReadPowerCycles(Core::Device& drive, SCSIDevice& route)
{
    uint8_t parameter[ReadWLLSmartPageParam4::kLength] = {};
    ReadWLLSmartPageParam4 read(parameter);
    PrepareLogSense(read);
    if (!read.Send(route)) {
        return;
    }
    const uint32_t cycles = static_cast<uint32_t>(parameter[kPowerCycles]) << 24 |
                            static_cast<uint32_t>(parameter[kPowerCycles + 1]) << 16 |
                            static_cast<uint32_t>(parameter[kPowerCycles + 2]) << 8 | parameter[kPowerCycles + 3];
    // The count is unsigned: a drive past 2^31 cycles does not read negative.
    PublishDriveValue(drive, ATTR_NAME_EXINFO_POWER_CYCLES, Common::NumberToString<unsigned int>(cycles));
}

}  // namespace

void ReadExtendedInfo::ReadSASLogPages(Core::Device& drive, SCSIDevice& route)
{
    uint8_t bitmap[kLogCodeBitmapBytes] = {};
    ReadSupportedLogPages list(bitmap);
    PrepareLogSense(list);
    if (!list.Send(route)) {
        return;
    }
    const std::bitset<256> pages = LogCodesOfBitmap(bitmap);
    SetLogCodeList(drive, pages);

    std::optional<WearLogValues> wear;
    if (pages.test(kWearPage)) {
        wear = ReadWearPage(drive, route);
    }
    PublishFlag(drive, ATTR_NAME_EXINFO_SUPPORTED, wear.has_value());

    bool tripped = false;
    if (pages.test(kInformationalExceptions)) {
        tripped = ReadEnduranceTrip(drive, route);
        ReadPowerCycles(drive, route);
    }
    if (wear && !tripped) {
        PublishWearOutEstimate(drive, wear->utilization, wear->powerOnHours);
    }
}

}  // namespace Operations

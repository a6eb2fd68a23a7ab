// The SATA solid-state drive's logs: READ LOG EXT of the general purpose log
// directory (log 0x00), then of the wear log (0xB6) when the directory lists
// it. The estimate is published only when it can be made.

#include <bitset>
#include <cstdint>
#include <optional>

#include "velk/commands/ATACommand.h"
#include "velk/core/Device.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/drive/ExtendedInfoValues.h"
#include "velk/operations/drive/ReadExtendedInfo.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

constexpr uint8_t kLogDirectory = 0x00;
constexpr unsigned kWearLog = 0xB6;
constexpr uint16_t kLogPageBytes = 512;

// Page 0 of one log into a zero-filled 512-byte page.
bool ReadLogPage(ATADevice& route, uint8_t address, uint8_t (&page)[kLogPageBytes])
{
    ATAReadLogExt read(address, 0, 1, page, kLogPageBytes);
    return read.Send(route);
}

// The logs whose directory word (little-endian, one per log address) is
// not zero.
std::bitset<256> LogsOfDirectory(const uint8_t (&directory)[kLogPageBytes])
{
    std::bitset<256> logs;
    for (std::size_t address = 0; address < logs.size(); ++address) {
        logs[address] = (directory[2 * address] | directory[2 * address + 1]) != 0;
    }
    return logs;
}

}  // namespace

void ReadExtendedInfo::ReadSATALogs(Core::Device& drive, ATADevice& route)
{
    uint8_t directory[kLogPageBytes] = {};
    if (!ReadLogPage(route, kLogDirectory, directory)) {
        return;
    }
    const std::bitset<256> logs = LogsOfDirectory(directory);
    SetLogCodeList(drive, logs);

    bool wearRead = false;
    uint8_t page[kLogPageBytes] = {};
    if (logs.test(kWearLog) && ReadLogPage(route, kWearLog, page)) {
        const WearLogValues wear = ReadWearLog(page);
        PublishPowerOnHours(drive, wear);
        PublishUtilization(drive, wear);
        if (const std::optional<WearOutEstimate> estimate = EstimateWearOut(wear.utilization, wear.powerOnHours)) {
            PublishEstimate(drive, *estimate);
        }
        PublishLogFull(drive, wear);
        wearRead = true;
    }
    PublishFlag(drive, ATTR_NAME_EXINFO_SUPPORTED, wearRead);
}

}  // namespace Operations

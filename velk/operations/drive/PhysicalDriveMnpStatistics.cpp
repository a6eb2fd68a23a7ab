// The physical-drive read's error and usage counters of a stamped drive, as
// the controller's monitoring-and-performance (MNP) statistics give them.
#include <cstdint>

#include "velk/commands/NamedControllerCommands.h"
#include "velk/core/Conversions.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/operations/drive/PublishValue.h"
#include "velk/operations/drive/ReadPhysicalDriveInfo.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

constexpr std::size_t kStamped = 101;  // identify byte: not 0 once the controller has stamped the drive
constexpr uint32_t kMinutesPerHour = 60;

// One counter of the reply: where it lies, how wide it is, and whether an
// all-ones value means that the drive does not report it.
struct Counter {
    const char* name;
    std::size_t offset;
    std::size_t width;
    bool allOnesUnreported;
};

// In the order they are published.
constexpr Counter kCounters[] = {
    {ATTR_NAME_MNP_PREDICTIVE_FAILURES, 208, 4, false},
    {ATTR_NAME_MNP_SECTORS_READ, 72, 8, true},
    {ATTR_NAME_MNP_SECTORS_WRITTEN, 96, 8, true},
    {ATTR_NAME_MNP_HARD_READ_ERRORS, 80, 4, true},
    {ATTR_NAME_MNP_RETRY_RECOVERED_READ_ERRORS, 84, 4, true},
    {ATTR_NAME_MNP_ECC_RECOVERED_READ_ERRORS, 88, 8, true},
    {ATTR_NAME_MNP_HARD_WRITE_ERRORS, 104, 4, true},
    {ATTR_NAME_MNP_RETRY_RECOVERED_WRITE_ERRORS, 108, 4, true},
    {ATTR_NAME_MNP_SEEK_COUNT, 112, 8, true},
    {ATTR_NAME_MNP_SEEK_ERRORS, 120, 8, true},
    {ATTR_NAME_MNP_HOT_PLUG_COUNT, 182, 4, true},
    {ATTR_NAME_MNP_FAILED_READ_RECOVERS, 158, 2, true},
    {ATTR_NAME_MNP_SCSI_BUS_FAULTS, 178, 4, true},
    {ATTR_NAME_MNP_DRQ_TIME_OUTS, 150, 2, true},
    {ATTR_NAME_MNP_OTHER_TIME_OUTS, 152, 2, true},
    {ATTR_NAME_MNP_SPIN_UP_ERRORS, 156, 2, true},
    {ATTR_NAME_MNP_FORMAT_ERRORS, 162, 2, true},
    {ATTR_NAME_MNP_NOT_READY_ERRORS, 166, 4, true},
    {ATTR_NAME_MNP_FAILED_WRITE_RECOVERS, 160, 2, true},
    {ATTR_NAME_MNP_ABORTED_COMMANDS, 202, 2, true},
    {ATTR_NAME_MNP_HARDWARE_ERRORS, 200, 2, true},
    {ATTR_NAME_MNP_MEDIA_FAILURES, 198, 2, true},
    {ATTR_NAME_MNP_BAD_TARGET_ERRORS, 206, 2, true},
};
// The service time, counted in minutes, goes first as hours.
constexpr std::size_t kServiceMinutes = 68;

template <class Record>
uint64_t CounterValue(const Common::copy_ptr<Record>& reply, std::size_t offset, std::size_t width)
{
    return width == 8 ? ReplyQuad(reply, offset) : ReplyField(reply.bytes(), reply.byte_size(), offset, width);
}

uint64_t AllOnes(std::size_t width)
{
    return width >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * width)) - 1;
}

}  // namespace

void ReadPhysicalDriveInfo::PublishMnpStatistics(DriveVisit& visit)
{
    if (ReplyByte(visit.identify, kStamped) == 0) return;
    Schema::PhysicalDrive& drive = visit.drive;
    // The drive's own command side takes the command to its controller.
    SenseMNPStatistics command(drive.GetDeviceNumber(), 0, 0);
    if (!command.Send(drive)) return;

    const auto& reply = command.GetBuffer();
    const uint64_t minutes = CounterValue(reply, kServiceMinutes, 4);
    PublishValue(drive, ATTR_NAME_MNP_SERVICE_HOURS, Common::UInt64ToString(minutes / kMinutesPerHour));
    for (const Counter& counter : kCounters) {
        const uint64_t value = CounterValue(reply, counter.offset, counter.width);
        if (counter.allOnesUnreported && value == AllOnes(counter.width)) continue;
        PublishValue(drive, counter.name, Common::UInt64ToString(value));
    }
}

}  // namespace Operations

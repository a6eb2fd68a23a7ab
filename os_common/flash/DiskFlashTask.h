#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os_common/flash/DeviceFlashTask.h"
#include "os_common/flash/FlashTask.h"
#include "os_common/hal/flashDevice.h"

namespace Ostrel {

// Flash task for drives behind array controllers and host bus adapters.
// Before a drive is flashed its serial number and its associates are checked
// again, the image version must be the component's and the image must fit the
// drive's download buffer. A drive that its array controller can update
// through a flash script gets one built and queued on the controller; any
// other drive gets the image downloaded directly (WRITE BUFFER, or ATA
// DOWNLOAD MICROCODE for a SATA drive behind a host bus adapter). Both routes
// try the drive's usable download modes in order until one succeeds, and an
// immediate flash is confirmed by reading the drive's revision back.
class DiskFlashTask : public DeviceFlashTask<hal::FlashDevice::Disk> {
public:
    class PyrelFlashFailedException;
    class DirectFlashFailedException;

    // Values written to a drive's deferred-update status on its controller.
    static constexpr uint32_t deferredStatusPending = 2;
    static constexpr uint32_t deferredStatusDirectFlash = 8;
    static constexpr uint32_t deferredStatusImmediateDone = 0x100000;

    // Script size limits of the controller: without the larger script
    // support, and with it.
    static constexpr uint64_t smallScriptLimit = 1024;
    static constexpr uint64_t largeScriptLimit = 4096;

    // Bytes asked of the deferred-status sense, the fewest accepted, and where
    // the revision the controller reports for the queued script stands.
    static constexpr uint32_t statusSenseSize = 156;
    static constexpr uint32_t statusSenseMinimum = 92;
    static constexpr uint32_t statusSenseRevisionOffset = 88;

    // A failed ATA download is sent this many times in all before its mode fails.
    static constexpr int ataDownloadAttempts = 3;

    using DeviceFlashTask::DeviceFlashTask;
    ~DiskFlashTask() override = default;

    // The base check, then the serial number and the associates' status.
    void checkDevice(hal::DeviceBase* device) override;
    // The base form, which must equal the component description's version.
    std::string imageVersion(hal::DeviceBase* device) override;

    // Refuses an image larger than the drive's download buffer, then flashes
    // by script or directly.
    virtual void checkBufferSize(hal::FlashDevice::Disk* drive);
    virtual void flashDirect(hal::FlashDevice::Disk* drive);
    virtual void flashByScript(hal::FlashDevice::Disk* drive);
    // Whether an unconfirmed immediate download in that mode may still take
    // effect at the next reboot.
    virtual bool activatesOnReboot(hal::FlashDevice::Disk* drive, uint8_t mode);

    // The drive's usable download modes for its flash kind; throws
    // UnexpectedErrorException when there are none.
    std::vector<hal::WriteBufferModeEntry> collectModes(hal::FlashDevice::Disk* drive);
    // Whether the controller reports the queued script with the image's revision.
    bool senseDeferredStatus(hal::FlashDevice::Disk* drive);
    // The ATA DOWNLOAD MICROCODE subcommand for a WRITE BUFFER mode, for a SATA
    // drive behind a host bus adapter; other drives keep the mode.
    static uint8_t ataDownloadMode(const hal::FlashDevice::Disk* drive, uint8_t mode);

protected:
    void flashTypedDevice(hal::FlashDevice::Disk* drive) override;
};

class DiskFlashTask::PyrelFlashFailedException : public FlashTask::FlashFailedException {
public:
    PyrelFlashFailedException(std::string file, int32_t line)
        : FlashFailedException("Pyrel flash failed", std::move(file), line)
    {
    }
};

class DiskFlashTask::DirectFlashFailedException : public FlashTask::FlashFailedException {
public:
    DirectFlashFailedException(std::string file, int32_t line)
        : FlashFailedException("Direct flash failed", std::move(file), line)
    {
    }
};

} // namespace Ostrel

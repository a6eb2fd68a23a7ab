#pragma once

#include <cstdint>
#include <string>

#include "os_common/flash/FlashTask.h"

namespace Ostrel {

// Flash task for host-side devices: array controllers and the enclosure
// processors (SEPs) below them. The devices are grouped by controller, each
// controller ahead of the devices it serves. A controller or SEP whose
// download succeeds takes the new firmware at the next reboot.
class HostFlashTask : public FlashTask {
public:
    class FailedPauseHotplugEvents;
    class FailedResumeHotplugEvents;

    // The controller's boot-strap area and the two bytes of it that a
    // controller flash keeps: the downshift value and its checksum.
    static constexpr uint32_t bootStrapSize = 2048;
    static constexpr uint32_t downshiftOffset = 0x7FD;
    static constexpr uint32_t downshiftChecksumOffset = 0x7FE;

    // Heartbeat time-outs around a controller or SEP download, in seconds.
    static constexpr double downloadTimeoutSeconds = 600.0;
    static constexpr double afterDownloadTimeoutSeconds = 30.0;

    // Throws InternalErrorException when a device or its host has no
    // hardware interface.
    HostFlashTask(const hal::DeviceSet& devices, const Decoder& decoder, const std::string& imageDirectory,
                  ComponentXmlHandler* componentDescription, TaskXmlHandler* taskDescription, ComponentLogger* logger,
                  OptionParser* options);
    ~HostFlashTask() override;

    // Controllers go to flashIfController, SEPs to flashSEP; any other node
    // is an internal error.
    void flashDevice(hal::DeviceBase* device) override;
    // Refreshes the device and refuses it when it vanished or when its host
    // status or its host's went bad.
    void checkDevice(hal::DeviceBase* device) override;
    // A controller carrying an SEP of a listed product takes that product's
    // fixed image; every other device the image the base lookup chooses.
    std::string findImageFile(hal::DeviceBase* device) override;
    // For a controller, the image version must equal the component's.
    std::string imageVersion(hal::DeviceBase* device) override;

    // Downloads the image to an array controller (twice when the first
    // download succeeds) and keeps its boot-strap downshift bytes.
    virtual void flashController(hal::DeviceBase* device);
    // Array controllers go to flashController; host bus adapters reach no outcome.
    virtual void flashIfController(hal::DeviceBase* device);
    // Downloads the image to an SEP, with the hot-plug events of an array
    // controller above it paused around the download.
    virtual void flashSEP(hal::DeviceBase* device);
    // On a listed controller whose cache is OK, rewrites the downshift bytes
    // as countAssociates decides. Read and write failures are silent.
    virtual void setBootStrapDownshift(hal::DeviceBase* device);
    // Counts the SSDs, drives and SEPs below the controller and decides, from
    // the current downshift value, whether new values are to be written and
    // which ones.
    virtual bool countAssociates(hal::DeviceBase* controller, uint8_t downshift, uint8_t& newDownshift,
                                 uint8_t& newChecksum);

    // Reorders the devices into one group per controller, the groups ordered
    // by their controller's id: the controller first, then the devices it
    // serves in their former order.
    void groupDevicesByController();

private:
    // Resumes the background activity and hot-plug events of the SEP's host
    // when it is an array controller; true when there was nothing to resume.
    bool resumeHotplugEvents(hal::DeviceBase* host);
    // Downloads the image to the SEP; true when the device accepted it.
    bool downloadSepImage(hal::DeviceBase* device);
};

class HostFlashTask::FailedPauseHotplugEvents : public FlashTask::CommandFailureException {
public:
    FailedPauseHotplugEvents(std::string file, int32_t line)
        : CommandFailureException("A failure occurred when pausing hot-plug events on the controller", std::move(file),
                                  line)
    {
    }
};

class HostFlashTask::FailedResumeHotplugEvents : public FlashTask::CommandFailureException {
public:
    FailedResumeHotplugEvents(std::string file, int32_t line)
        : CommandFailureException("A failure occurred when resuming hot-plug events on the controller",
                                  std::move(file), line)
    {
    }
};

} // namespace Ostrel

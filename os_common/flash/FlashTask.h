#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "os_common/exception_handling/NonCopyable.h"
#include "os_common/exception_handling/PrintableInterface.h"
#include "os_common/exception_handling/RuntimeExceptionBase.h"
#include "os_common/file/FileHandler.h"
#include "os_common/hal/deviceBase.h"
#include "os_common/image/Decoder.h"
#include "os_common/image/FwImage.h"
#include "os_common/threads/SafeTask.h"
#include "os_dep_windows/signal/InterruptHandler.h"
#include "os_dep_windows/synchronization/CommonMutex.h"

class ComponentLogger;
class OptionParser;

namespace Ostrel {

class ComponentXmlHandler;
class TaskXmlHandler;

// A unit of flashing work: the devices of one group, flashed one after
// another by one worker thread of the task pool. Every device flash ends by
// throwing one of the outcome exceptions below; its status is the device's
// internal status, and the task keeps the highest of them with the text of
// that outcome. The subclasses supply flashDevice for their kind of device.
class FlashTask : public SafeTask<CommonMutex>, public PrintableInterface, public NonCopyable {
public:
    class FlashException;
    class FlashSuccessException;
    class ImmediateFlashSuccessException;
    class FlashDeferredGenericSuccessException;
    class DeferredFlashSuccessException;
    class DeferredFlashSuccessPowerCycleException;
    class DeferredFlashSuccessWithLogException;
    class FlashingInterruptException;
    class FlashNotAllowedException;
    class FlashFailedException;
    class CommandFailureException;
    class UnexpectedErrorException;
    class InternalErrorException;

    class BackgroundActivityControl;

    using Image = FwImage<FileManager::FileHandler>;

    // Seconds without a beat before the pool's monitor takes the task for hung.
    static constexpr double preFlashCheckTimeoutSeconds = 120.0;

    // The devices are flashed in set order; none of the pointers is owned.
    // The logger must not be null.
    FlashTask(const hal::DeviceSet& devices, const Decoder& decoder, const std::string& imageDirectory,
              ComponentXmlHandler* componentDescription, TaskXmlHandler* taskDescription, ComponentLogger* logger,
              OptionParser* options);
    ~FlashTask() override;

    // Pauses the background activity of the controller above the devices for
    // the whole run and flashes each device. Nothing of the standard exception
    // family leaves it.
    void run() override;

    // Opening banner of one device's flash.
    virtual void beginDevice(hal::DeviceBase* device);
    // Writes the text to the device's flash log and raises the task's status
    // to the given one when it is higher.
    virtual void escalateStatus(hal::DeviceBase* device, int32_t status, const std::string& text);
    // Re-checks the device, prints the closing banner and escalates.
    virtual void completeDevice(hal::DeviceBase* device, int32_t status, const std::string& text);
    // Flashes one device; ends by throwing its outcome.
    virtual void flashDevice(hal::DeviceBase* device) = 0;
    virtual void flashDevices();
    // Refreshes the device and refuses it when it vanished or its status went bad.
    virtual void checkDevice(hal::DeviceBase* device);
    // The path of the device's firmware file in the image directory; empty when none.
    virtual std::string findImageFile(hal::DeviceBase* device);
    // The device's image, loaded on first use and kept while later devices
    // resolve to the same file; the task owns it. Never null.
    virtual ImageInterface* getImage(hal::DeviceBase* device);
    // The version field of the device's firmware file name, else the
    // component description's version.
    virtual std::string imageVersion(hal::DeviceBase* device);

    // "Devices [" names "]: " status, then the status message indented.
    std::string toString() const override;

    std::vector<hal::DeviceBase*> getDevices() const { return devices_; }
    std::string getStatusMessage() const { return statusMessage_; }

    // Clear the interrupt flag, then install or restore the SIGINT handler.
    static void installInterruptHandler();
    static void removeInterruptHandler();

    // The process-wide flag and handler of the console interrupt.
    static inline std::atomic<bool>& interruptRequested = ::interruptRequested;
    static constexpr void (*interruptHandler)(int) = &::interruptHandler;

    // Internal status of the task: 0 until a device's outcome raises it.
    int32_t status = 0;

protected:
    // Loads the image of the device's firmware file, or reuses the loaded one.
    void loadImage(hal::DeviceBase* device);
    // Every device step starts here: InternalErrorException for a null
    // device, or a device or host without a hardware interface.
    static void requireInterfaces(const hal::DeviceBase* device, const char* file, int32_t line);
    // Whether the option to flash devices whose status is bad was given.
    bool ignoresBadDeviceStatus() const;
    // The opening of every pre-flash check: refreshes and re-enumerates the
    // device under the check's time-out, which then holds, and refuses a
    // device that is no longer detected.
    void confirmStillPresent(hal::DeviceBase* device);
    // Refuses the device when the status of its associates (or its host) has
    // gone bad, unless the option says to ignore bad statuses.
    void judgeAssociateStatus(hal::DeviceBase* device, bool statusOk, const std::string& reason);

    std::vector<hal::DeviceBase*> devices_;
    Decoder decoder_;
    std::unique_ptr<Image> image_;
    std::string imagePath_;
    std::string imageDirectory_;
    ComponentXmlHandler* componentDescription_;
    TaskXmlHandler* taskDescription_;
    ComponentLogger* logger_;
    OptionParser* options_;
    std::string statusMessage_;

private:
    // One device's steps; its outcome is handled by flashDevices.
    void flashOneDevice(hal::DeviceBase* device);
};

// Keeps the background activity of a controller paused while at least one
// flash task on it runs: the first task on a controller pauses it, the last
// one resumes it. A null controller makes it do nothing.
class FlashTask::BackgroundActivityControl : public NonCopyable {
public:
    explicit BackgroundActivityControl(hal::DeviceBase* controller);
    // Lets nothing escape: a killed worker's thread may be unwinding through it.
    ~BackgroundActivityControl() override;

    // After a run whose worker was killed, on the installer's thread: has
    // the storage interface resume every pause still outstanding, whichever
    // layer sent it (a task's, a library flash's, a CSMI adapter's), and
    // nothing else, then clears every count and mark, so that no device
    // stays paused and the next task on a controller pauses it again.
    static void resumeAll(hal::StorageApiInterface* storage);

private:
    // False without a call when the controller has no interface.
    bool pause();
    bool resume();

    // Guards the two maps below and the pause and resume requests.
    static CommonMutex backgroundActivityMutex;
    // Controller id to the number of tasks holding its activity paused.
    static std::map<std::string, int32_t> backgroundActivityUsers;
    // Controller id to whether its activity is paused.
    static std::map<std::string, bool> backgroundActivityPaused;

    hal::DeviceBase* controller_;
};

class FlashTask::FlashException : public RuntimeExceptionBase {
public:
    explicit FlashException(std::string message) : RuntimeExceptionBase(std::move(message), 0) {}
    FlashException(std::string message, std::string file, int32_t line)
        : RuntimeExceptionBase(std::move(message), std::move(file), line)
    {
    }

protected:
    FlashException(std::string message, std::string file, int32_t line, int32_t status)
        : RuntimeExceptionBase(std::move(message), std::move(file), line)
    {
        setExitStatus(status);
    }
};

class FlashTask::FlashSuccessException : public FlashTask::FlashException {
public:
    FlashSuccessException(std::string message, std::string file, int32_t line)
        : FlashException(std::move(message), std::move(file), line)
    {
    }

protected:
    FlashSuccessException(std::string message, std::string file, int32_t line, int32_t status)
        : FlashException(std::move(message), std::move(file), line, status)
    {
    }
};

class FlashTask::ImmediateFlashSuccessException : public FlashTask::FlashSuccessException {
public:
    static constexpr int32_t Status = 20;

    ImmediateFlashSuccessException(std::string file, int32_t line)
        : FlashSuccessException("NDU flashing completed successfully", std::move(file), line, Status)
    {
    }
};

class FlashTask::FlashDeferredGenericSuccessException : public FlashTask::FlashSuccessException {
public:
    static constexpr int32_t Status = 21;

    FlashDeferredGenericSuccessException(std::string message, std::string file, int32_t line)
        : FlashSuccessException(std::move(message), std::move(file), line, Status)
    {
    }

protected:
    FlashDeferredGenericSuccessException(std::string message, std::string file, int32_t line, int32_t status)
        : FlashSuccessException(std::move(message), std::move(file), line, status)
    {
    }
};

class FlashTask::DeferredFlashSuccessException : public FlashTask::FlashDeferredGenericSuccessException {
public:
    DeferredFlashSuccessException(std::string file, int32_t line)
        : FlashDeferredGenericSuccessException("Deferred flashes will be performed on next system reboot",
                                               std::move(file), line, Status)
    {
    }
};

class FlashTask::DeferredFlashSuccessPowerCycleException : public FlashTask::FlashDeferredGenericSuccessException {
public:
    DeferredFlashSuccessPowerCycleException(std::string file, int32_t line)
        : FlashDeferredGenericSuccessException("Deferred flashes will be performed on next system power cycle",
                                               std::move(file), line, Status)
    {
    }
};

// Reads like a deferred success but carries its own status: the immediate
// download was written and its confirmation failed.
class FlashTask::DeferredFlashSuccessWithLogException : public FlashTask::FlashDeferredGenericSuccessException {
public:
    static constexpr int32_t Status = 101;

    DeferredFlashSuccessWithLogException(std::string file, int32_t line)
        : FlashDeferredGenericSuccessException("Deferred flashes will be performed on next system reboot",
                                               std::move(file), line, Status)
    {
    }
};

class FlashTask::FlashingInterruptException : public FlashTask::FlashException {
public:
    static constexpr int32_t Status = 102;

    FlashingInterruptException(std::string file, int32_t line)
        : FlashException("Flashing interrupted", std::move(file), line, Status)
    {
    }
};

class FlashTask::FlashNotAllowedException : public FlashTask::FlashException {
public:
    static constexpr int32_t Status = 103;

    FlashNotAllowedException(std::string file, int32_t line)
        : FlashException("Cancelled queued flashes, if any", std::move(file), line, Status)
    {
    }
};

class FlashTask::FlashFailedException : public FlashTask::FlashException {
public:
    static constexpr int32_t Status = 107;

    FlashFailedException(std::string file, int32_t line)
        : FlashException("Flash failed", std::move(file), line, Status)
    {
    }
    FlashFailedException(std::string message, std::string file, int32_t line)
        : FlashException(std::move(message), std::move(file), line, Status)
    {
    }
};

class FlashTask::CommandFailureException : public FlashTask::FlashException {
public:
    static constexpr int32_t Status = 130;

    CommandFailureException(std::string file, int32_t line)
        : FlashException("Command failed", std::move(file), line, Status)
    {
    }
    CommandFailureException(std::string message, std::string file, int32_t line)
        : FlashException(std::move(message), std::move(file), line, Status)
    {
    }
};

class FlashTask::UnexpectedErrorException : public FlashTask::FlashException {
public:
    static constexpr int32_t Status = 140;

    UnexpectedErrorException(std::string file, int32_t line)
        : FlashException("Unexpected error", std::move(file), line, Status)
    {
    }
};

class FlashTask::InternalErrorException : public FlashTask::FlashException {
public:
    static constexpr int32_t Status = 150;

    InternalErrorException(std::string file, int32_t line)
        : FlashException("Internal error", std::move(file), line, Status)
    {
    }
};

} // namespace Ostrel

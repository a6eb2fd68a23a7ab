/*
 * Runs a task's devices through their flash one by one and turns each outcome into counts, log
 * text and the task's status. run holds the controller's background activity paused through a
 * scoped object and calls flashDevices, which gives each device to flashOneDevice; that always
 * ends in a thrown outcome, which the catch clauses map to a logger count and to completeDevice or
 * escalateStatus. The task's status only rises, and statusMessage_ follows the highest outcome.
 * Images are loaded once per path and reused, and beat calls along the way keep the pool's monitor
 * from taking the task for hung.
 */
#include "os_common/flash/FlashTask.h"

#include <csignal>
#include <exception>
#include <iostream>
#include <string>

#include "os_common/file/Directory.h"
#include "os_common/file/PathFunctions.h"
#include "os_common/flash/FirmwareFileLookup.h"
#include "os_common/generic/TextFunctions.h"
#include "os_common/hal/flashDevice.h"
#include "os_common/hal/storageApiInterface.h"
#include "os_common/logging/ComponentLogger.h"
#include "os_common/timing/CommonTime.h"
#include "os_common/ui/OptionParser.h"
#include "os_common/xml/file/ComponentXmlHandler.h"
#include "os_dep_windows/signal/CommonSignalHandler.h"

namespace Ostrel {

namespace {

// Passed with __LINE__ into every exception thrown here.
constexpr const char* kSourceFile = "..\\os_common\\flash\\flashTask";

// Drawn around each device's banners in the engineering log.
const std::string kBannerRule(59, '=');

// The handler object of the console interrupt while flashing: installed with
// the interrupt handler, it saves the previous handler in the same call.
CommonSignalHandler& interruptSignal()
{
    // A function-local static, built on the first call from either interrupt method and shared by
    // the whole process.
    static CommonSignalHandler handler(SIGINT, &::interruptHandler);
    return handler;
}

std::string timeText()
{
    return CommonTime().toString();
}

} // namespace

FlashTask::FlashTask(const hal::DeviceSet& devices, const Decoder& decoder, const std::string& imageDirectory,
                     ComponentXmlHandler* componentDescription, TaskXmlHandler* taskDescription,
                     ComponentLogger* logger, OptionParser* options)
    : devices_(devices.begin(), devices.end()),
      decoder_(decoder),
      imageDirectory_(imageDirectory),
      componentDescription_(componentDescription),
      taskDescription_(taskDescription),
      logger_(logger),
      options_(options)
{
}

FlashTask::~FlashTask() = default;

void FlashTask::run()
{
    // Only the first device's host is paused; an empty list or a null first device gives a null
    // controller, so the control does nothing.
    hal::DeviceBase* controller = devices_.empty() || devices_.front() == nullptr ? nullptr : devices_.front()->host;
    // Its destructor resumes the activity however run ends, including when an exception leaves it.
    BackgroundActivityControl backgroundActivity(controller);
    try {
        flashDevices();
    } catch (const std::exception& e) {
        const std::string text = std::string("Unexpected exception in FlashTask::run(): ") + e.what();
        std::cerr << text << "\n";
        // A task that ended this way must not read as a success.
        if (status < UnexpectedErrorException::Status) {
            status = UnexpectedErrorException::Status;
            statusMessage_ = text;
        }
    }
}

void FlashTask::flashDevices()
{
    // Every outcome is caught per device, so one device's failure does not stop the others.
    for (hal::DeviceBase* device : devices_) {
        beat();
        try {
            // Catch order runs from most derived to least: the power-cycle and generic-deferred
            // clauses must precede FlashSuccessException, or their counts would go to activated. A
            // DeferredFlashSuccessWithLogException lands in the reboot-needed clause with its own
            // status 101.
            flashOneDevice(device);
        } catch (const DeferredFlashSuccessPowerCycleException& e) {
            logger_->addCount(ComponentLogger::countPowerCycleNeeded, 1);
            completeDevice(device, e.exitStatus(), e.what());
        } catch (const FlashDeferredGenericSuccessException& e) {
            logger_->addCount(ComponentLogger::countRebootNeeded, 1);
            completeDevice(device, e.exitStatus(), e.what());
        } catch (const FlashSuccessException& e) {
            logger_->addCount(ComponentLogger::countActivated, 1);
            completeDevice(device, e.exitStatus(), e.what());
        } catch (const FlashingInterruptException& e) {
            // An interrupted device is neither re-checked nor given a closing banner; only its
            // status is escalated, and errors from that are dropped.
            logger_->addCount(ComponentLogger::countInterrupted, 1);
            try {
                escalateStatus(device, e.exitStatus(), e.what());
            } catch (const std::exception&) {
            }
        } catch (const FlashException& e) {
            logger_->addCount(ComponentLogger::countFailed, 1);
            completeDevice(device, e.exitStatus(), e.what());
        } catch (const std::exception& e) {
            logger_->addCount(ComponentLogger::countFailed, 1);
            completeDevice(device, UnexpectedErrorException::Status, e.what());
        } catch (...) {
            // Anything outside the standard exception family marks the task 140 and ends the loop;
            // run does not catch it either.
            status = UnexpectedErrorException::Status;
            beat();
            throw;
        }
        beat();
    }
}

void FlashTask::flashOneDevice(hal::DeviceBase* device)
{
    // The flag is read before each device, so once it is set every remaining device is cancelled
    // with status 102.
    if (interruptRequested) {
        logger_->print(ComponentLogger::maskEngineeringLog, "Canceling Flash of <%s>\n",
                       device != nullptr ? device->getDisplayName().c_str() : "");
        beat();
        throw FlashingInterruptException(kSourceFile, __LINE__);
    }
    beginDevice(device);
    beat();
    checkDevice(device);
    flashDevice(device);
    beat();
    // Reached only when flashDevice returns instead of throwing its outcome; this gives status
    // 150.
    throw InternalErrorException(kSourceFile, __LINE__) << "Flash did not report any status";
}

void FlashTask::beginDevice(hal::DeviceBase* device)
{
    requireInterfaces(device, kSourceFile, __LINE__);
    const std::string name = device->getDisplayName();
    const std::string firmware = device->getFirmwareVersion();
    logger_->print(ComponentLogger::maskConsole, "Flashing %s [ %s -> %s ]\n", name.c_str(), firmware.c_str(),
                   imageVersion(device).c_str());
    logger_->print(ComponentLogger::maskEngineeringLog, "\n%s\n%s\nFlashing device: %s\n%s\n", kBannerRule.c_str(),
                   kBannerRule.c_str(), device->print().c_str(), kBannerRule.c_str());
    logger_->print(ComponentLogger::maskHost,
                   "%s Begin flash\nModel: %s\nLocation: %s\nCurrent firmware %s, flashing to %s\n",
                   timeText().c_str(), device->getModel().c_str(), name.c_str(), firmware.c_str(),
                   imageVersion(device).c_str());
}

void FlashTask::checkDevice(hal::DeviceBase* device)
{
    requireInterfaces(device, kSourceFile, __LINE__);
    // Presence is confirmed before the status check, which would be meaningless on a vanished
    // device.
    confirmStillPresent(device);
    std::string reason;
    if (!device->checkStatus(reason)) {
        const std::string name = device->getDisplayName();
        // With the force option a bad status is only logged and the flash goes ahead.
        if (!ignoresBadDeviceStatus()) {
            logger_->print(ComponentLogger::maskEngineeringLog, "Status of the device %s is now %s\n", name.c_str(),
                           reason.c_str());
            throw FlashNotAllowedException(kSourceFile, __LINE__) << "The device status is no longer OK.";
        }
        logger_->print(ComponentLogger::maskEngineeringLog, "Status of the device %s is now %s but ignoring....\n",
                       name.c_str(), reason.c_str());
    }
}

void FlashTask::confirmStillPresent(hal::DeviceBase* device)
{
    hal::StorageApiInterface* storage = device->getInterface();
    // The current allowance is saved so that it can be beaten again after the slow refresh, before
    // the check's 120 seconds are set once more.
    const double previousTimeout = timeout();
    beat(preFlashCheckTimeoutSeconds);
    device->refreshSubtree();
    storage->reenumerateDevice(device->getId());
    beat(previousTimeout);
    beat(preFlashCheckTimeoutSeconds);

    // Asked after re-enumeration, so a device that dropped off since the task began is caught
    // here.
    if (!storage->deviceExists(device->getId())) {
        logger_->print(ComponentLogger::maskEngineeringLog, "Device %s is no longer detected on system\n",
                       device->getDisplayName().c_str());
        throw FlashNotAllowedException(kSourceFile, __LINE__) << "Device is no longer detected on system.";
    }
}

void FlashTask::judgeAssociateStatus(hal::DeviceBase* device, bool statusOk, const std::string& reason)
{
    // Used by subclass checks; a good status returns at once without touching the log.
    if (statusOk) {
        return;
    }
    const std::string name = device->getDisplayName();
    if (!ignoresBadDeviceStatus()) {
        logger_->print(ComponentLogger::maskEngineeringLog, "Status of device %s associate is now %s\n", name.c_str(),
                       reason.c_str());
        throw FlashNotAllowedException(kSourceFile, __LINE__)
            << "Usually this is because an Array/LUN has become degraded.";
    }
    logger_->print(ComponentLogger::maskEngineeringLog, "Status of device %s associate is now %s, ignoring...\n",
                   name.c_str(), reason.c_str());
}

void FlashTask::completeDevice(hal::DeviceBase* device, int32_t status, const std::string& text)
{
    std::string message;
    // Records whether escalateStatus already ran, so the handler below never escalates twice.
    bool escalated = false;
    try {
        message = trim(text);
        if (!message.empty()) {
            message += "\n";
        }
        // The device is checked again after its flash; what the check finds
        // is reported, the device's status stays.
        try {
            // Post-flash check: a FlashException's text joins the status message and other errors
            // are ignored, but the status passed in is kept either way.
            checkDevice(device);
        } catch (const FlashException& e) {
            const std::string remark = trim(e.getMessage());
            logger_->print(ComponentLogger::maskConsole, "%s\n", remark.c_str());
            std::string previous = trim(statusMessage_);
            if (!previous.empty()) {
                previous += "\n";
            }
            // Example: a message "A\n\n" and remark "B" give "A\nB\n".
            statusMessage_ = previous + remark + "\n";
        } catch (const std::exception&) {
        }
        logger_->print(ComponentLogger::maskHost | ComponentLogger::maskEngineeringLog,
                       "%s Complete flash, status %d\n%s", timeText().c_str(), status, message.c_str());
        logger_->print(ComponentLogger::maskEngineeringLog, "\n%s\nCompleted flash of device: %s %s%s\n%s\n",
                       kBannerRule.c_str(), device->print().c_str(), message.c_str(), kBannerRule.c_str(),
                       kBannerRule.c_str());
        logger_->print(ComponentLogger::maskConsole, "%s", message.c_str());
        // Escalated last, so the banners are out before any failure here can skip them.
        escalateStatus(device, status, message);
        escalated = true;
    } catch (const std::exception&) {
        // A device that cannot be described (one without an interface) must
        // still count its outcome, or a failure would read as a success.
        if (!escalated) {
            try {
                escalateStatus(device, status, message.empty() ? text : message);
            } catch (const std::exception&) {
            }
        }
        // Appended even when the fallback escalation succeeded.
        statusMessage_ += "Error occurred while reporting flash end\n";
        logger_->print(ComponentLogger::maskEngineeringLog, "%s", statusMessage_.c_str());
    }
}

void FlashTask::escalateStatus(hal::DeviceBase* device, int32_t status, const std::string& text)
{
    // Only flash devices carry a log to write to; other devices skip it.
    if (auto* flashDevice = dynamic_cast<hal::FlashDeviceBase*>(device)) {
        flashDevice->write(text.data(), static_cast<int>(text.size()));
    }
    // The message is replaced on a strictly higher status or when none is held yet. Example:
    // outcomes 20, 107, 20 leave 107's text, because an equal or lower status keeps the held
    // message.
    if (status > this->status || statusMessage_.empty()) {
        statusMessage_ = trim(text);
    }
    // The status never falls.
    if (status > this->status) {
        logger_->print(ComponentLogger::maskEngineeringLog, "Escalating flash error status\n");
        this->status = status;
    }
}

std::string FlashTask::findImageFile(hal::DeviceBase* device)
{
    if (device == nullptr) {
        return std::string();
    }
    FileManager::Directory directory(imageDirectory_);
    return findFirmwareFile(directory, *device);
}

std::string FlashTask::imageVersion(hal::DeviceBase* device)
{
    // An empty path parses to no fields and so gives an empty version.
    const std::string version = firmwareFileVersion(findImageFile(device));
    // Without a component description, the possibly empty file version is all there is.
    if (!version.empty() || componentDescription_ == nullptr) {
        return version;
    }
    return componentDescription_->getVersion();
}

void FlashTask::loadImage(hal::DeviceBase* device)
{
    try {
        const std::string path = findImageFile(device);
        // An empty path means no file was chosen; fileExists also catches a file removed since the
        // scan.
        if (path.empty() || !FileManager::fileExists(path)) {
            throw InternalErrorException(kSourceFile, __LINE__) << "Failed to find FW Image " << path;
        }
        logger_->print(ComponentLogger::maskHost | ComponentLogger::maskEngineeringLog, "Using firmware image %s\n",
                       path.c_str());
        // The same path as last time keeps the loaded image without reading it again.
        if (path != imagePath_) {
            // The old image is freed before the new one is read, so two are never held at once.
            image_.reset();
            image_ = std::make_unique<Image>(path);
            if (image_->data() == nullptr) {
                throw InternalErrorException(kSourceFile, __LINE__) << "Failed to read FW Image";
            }
            logger_->print(ComponentLogger::maskHost | ComponentLogger::maskEngineeringLog,
                           "Firmware Image Size %llu\n", static_cast<unsigned long long>(image_->size()));
            // Set only after a successful read, so a failed load never leaves a stale path cached.
            imagePath_ = path;
        }
    } catch (...) {
        // Any failure drops the cache, so the next call starts afresh.
        image_.reset();
        imagePath_.clear();
        throw;
    }
}

ImageInterface* FlashTask::getImage(hal::DeviceBase* device)
{
    beat();
    try {
        loadImage(device);
    } catch (const std::exception&) {
        beat();
        logger_->print(ComponentLogger::maskEngineeringLog,
                       "WARNING: First attempt to read/decode FW failed! Trying again...\n");
        // One retry; a second failure propagates to the caller.
        loadImage(device);
    }
    beat();
    return image_.get();
}

std::string FlashTask::toString() const
{
    std::string text = "Devices [";
    for (size_t i = 0; i < devices_.size(); ++i) {
        if (i != 0) {
            // Nine spaces line later names up under "Devices [".
            text += "\n         ";
        }
        if (devices_[i] != nullptr) {
            text += devices_[i]->getDisplayName();
        }
    }
    text += "]: " + intToString(status);
    const std::string message = trim(statusMessage_);
    if (!message.empty()) {
        // Each line of the message is indented two spaces.
        text += "\n  " + replaceAll(message, "\n", "\n  ");
    }
    text += "\n";
    return text;
}

void FlashTask::installInterruptHandler()
{
    // Cleared so that an interrupt from an earlier run does not cancel the new one.
    interruptRequested = false;
    CommonSignalHandler& handler = interruptSignal();
    handler.install();
    // After an earlier restore the object's handler is the previous one:
    // the interrupt handler goes in again.
    handler.setHandler(&::interruptHandler);
}

void FlashTask::removeInterruptHandler()
{
    interruptRequested = false;
    interruptSignal().restore();
}

void FlashTask::requireInterfaces(const hal::DeviceBase* device, const char* file, int32_t line)
{
    // Short-circuit order means a null device or host is never dereferenced.
    if (device == nullptr || device->getInterface() == nullptr || device->host == nullptr ||
        device->host->getInterface() == nullptr) {
        throw InternalErrorException(file, line) << "Invalid NULL device node or HW interface\n";
    }
}

bool FlashTask::ignoresBadDeviceStatus() const
{
    // A null option parser means the option is off.
    return options_ != nullptr && options_->isSet("force-ignore-bad-dev-status");
}

} // namespace Ostrel

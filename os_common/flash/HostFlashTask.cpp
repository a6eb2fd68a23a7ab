/*
 * Flashes host-side devices: array controllers and the SEPs beneath them. The constructor first
 * reorders the device list so each controller comes before the devices whose host it is.
 * flashDevice dispatches by type. A controller download runs twice, and afterwards the
 * controller's boot-strap downshift byte and checksum are rewritten from counts of the drives,
 * SEPs and SSDs around it. An SEP download runs with its array controller's background activity
 * and hot-plug events paused, and resuming them is tried whether the download returns or throws.
 * After a download, both paths report success by throwing DeferredFlashSuccessException and
 * failure by throwing a flash-failure exception, so neither returns normally.
 */
#include "os_common/flash/HostFlashTask.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "os_common/file/PathFunctions.h"
#include "os_common/generic/TextFunctions.h"
#include "os_common/hal/flashDevice.h"
#include "os_common/hal/storageApiInterface.h"
#include "os_common/logging/ComponentLogger.h"
#include "os_common/xml/file/ComponentXmlHandler.h"
#include "platform/clock.h"
#include "velk/operations/identity/HostFlashProductData.h"

namespace Ostrel {

namespace {

// Passed as the file name to every exception raised in this file.
constexpr const char* sourceFile = "..\\os_common\\flash\\hostFlashTask";

// Log mask that sends a message to both the host log and the engineering log.
constexpr int32_t logHostAndEngineering = ComponentLogger::maskHost | ComponentLogger::maskEngineeringLog;

// The pause between the two downloads of a controller image.
constexpr DWORD secondDownloadDelayMilliseconds = 500;

// The one driver release that cannot take a controller flash.
const char* const refusedDriverName = "XqCISSS3.sys";
// Compared exactly, with ==, against the controller's driver name and version attributes; a
// controller matching both is refused before any download.
const char* const refusedDriverVersion = "100.18.2.64 Pass 1";

// A controller qualifies for the downshift when it serves 1 to 8 drives, at
// most one SEP and no SSD.
constexpr uint32_t downshiftMaxDrives = 8;
constexpr uint32_t downshiftMaxSeps = 1;

// Values of the byte at downshiftOffset: a byte of 1 is never rewritten whatever the counts; 2 and
// 0 are the on and off settings, each written with its own checksum byte.
constexpr uint8_t downshiftNever = 1;
constexpr uint8_t downshiftOn = 2;
constexpr uint8_t downshiftOnChecksum = 0xFE;
constexpr uint8_t downshiftOff = 0;
constexpr uint8_t downshiftOffChecksum = 0;

// True for any device of the Ctrl flash type, array controller or not; isArrayController narrows
// this by device type.
bool isController(const hal::DeviceBase* device)
{
    return dynamic_cast<const hal::FlashDevice::Ctrl*>(device) != nullptr;
}

bool isArrayController(const hal::DeviceBase* device)
{
    return device->getDeviceType() == hal::DeviceTypeArrayController;
}

// The number of devices that start->find returns for the finder.
uint32_t countMatches(hal::DeviceBase* start, const hal::DeviceBase::DeviceFinder& finder)
{
    return static_cast<uint32_t>(start->find(finder).size());
}

// The outcome of a download that the device refused.
[[noreturn]] void throwFailedFlash(const hal::DeviceBase* device, int32_t line)
{
    throw FlashTask::FlashFailedException(sourceFile, line)
        << "Device " << device->getDisplayName() << " of type " << device->getDeviceType() << " failed to flash ";
}

} // namespace

HostFlashTask::HostFlashTask(const hal::DeviceSet& devices, const Decoder& decoder, const std::string& imageDirectory,
                             ComponentXmlHandler* componentDescription, TaskXmlHandler* taskDescription,
                             ComponentLogger* logger, OptionParser* options)
    : FlashTask(devices, decoder, imageDirectory, componentDescription, taskDescription, logger, options)
{
    groupDevicesByController();
}

HostFlashTask::~HostFlashTask() = default;

// Example: devices_ [S1 (host C2), C1, D1 (host C1), C2] yields groups C1:[C1,D1] and C2:[C2,S1],
// emitted in compare_ptr order of the keys. A controller goes to the front of its own group even
// when its devices came first, and the other devices keep their relative order. Devices whose host
// is not in the list form a group with no controller at its head.
void HostFlashTask::groupDevicesByController()
{
    std::map<hal::DeviceBase*, std::vector<hal::DeviceBase*>, UniqueInterface::compare_ptr> groups;
    for (hal::DeviceBase* device : devices_) {
        // A device without interfaces throws here, and devices_ is left untouched because it is
        // cleared only after every device has been grouped.
        requireInterfaces(device, sourceFile, __LINE__);
        if (isController(device)) {
            std::vector<hal::DeviceBase*>& group = groups[device];
            group.insert(group.begin(), device);
        } else {
            groups[device->host].push_back(device);
        }
    }
    devices_.clear();
    for (const auto& [key, group] : groups) {
        devices_.insert(devices_.end(), group.begin(), group.end());
    }
}

void HostFlashTask::checkDevice(hal::DeviceBase* device)
{
    requireInterfaces(device, sourceFile, __LINE__);
    confirmStillPresent(device);
    std::string reason;
    // && short-circuits: when the device's own check fails, its host is not checked and reason
    // keeps whatever the device's call left in it.
    const bool statusOk = device->checkHostStatus(reason) && device->host->checkHostStatus(reason);
    judgeAssociateStatus(device, statusOk, reason);
}

std::string HostFlashTask::findImageFile(hal::DeviceBase* device)
{
    requireInterfaces(device, sourceFile, __LINE__);
    // Only array controllers can get a paired image; every other device, and a controller with no
    // matching row, falls back to the base lookup.
    if (isArrayController(device)) {
        hal::StorageApiInterface* api = device->getInterface();
        // Both sides are uppercased, so a row id of "1a2b" matches an attribute of "1A2B".
        const std::string subsystemId = toUpper(device->getAttribute(api->CtrlAttrSubSystemIdHex));
        // Rows are tried in the table's iteration order, and the first row whose SEP product
        // device->find reports wins, even if a later row would also match.
        for (const auto& [key, fileName] : Operations::associatedSepImages) {
            const auto& [rowSubsystemId, product] = key;
            if (toUpper(rowSubsystemId) != subsystemId) {
                continue;
            }
            hal::DeviceBase::AndDeviceFinder finder;
            finder.addMatcher(api->AttrType, api->SEPAttrNameType, true);
            finder.addMatcher(api->SEPAttrProduct, product, false);
            if (!device->find(finder).empty()) {
                logger_->print(ComponentLogger::maskEngineeringLog, "'%s' is associated with '%s'\n",
                               product.c_str(), device->getDisplayName().c_str());
                // The path is the image directory joined with the row's file name, and the base
                // lookup is skipped.
                return FileManager::joinPath(2, imageDirectory_.c_str(), fileName.c_str());
            }
        }
    }
    return FlashTask::findImageFile(device);
}

std::string HostFlashTask::imageVersion(hal::DeviceBase* device)
{
    const std::string version = FlashTask::imageVersion(device);
    if (isController(device)) {
        // With no component description the expected version is empty, so any non-empty controller
        // image version throws.
        const std::string expected = componentDescription_ != nullptr ? componentDescription_->getVersion() : "";
        if (version != expected) {
            throw InternalErrorException(sourceFile, __LINE__)
                << "Firmware file version mismatch with configuration XML file\n"
                << "Expecting " << expected << " but was " << version;
        }
    }
    return version;
}

void HostFlashTask::flashDevice(hal::DeviceBase* device)
{
    requireInterfaces(device, sourceFile, __LINE__);
    // A Ctrl that is not an array controller returns from flashIfController without downloading or
    // throwing.
    if (isController(device)) {
        flashIfController(device);
        return;
    }
    if (dynamic_cast<hal::FlashDevice::SEP*>(device) != nullptr) {
        flashSEP(device);
        return;
    }
    // Reached only by devices that are neither Ctrl nor SEP.
    throw InternalErrorException(sourceFile, __LINE__)
        << "Device " << device->getDisplayName() << " of type " << device->getDeviceType()
        << " is not a flashable Ctrl or SEP device";
}

void HostFlashTask::flashIfController(hal::DeviceBase* device)
{
    requireInterfaces(device, sourceFile, __LINE__);
    if (isArrayController(device)) {
        flashController(device);
    }
}

void HostFlashTask::flashController(hal::DeviceBase* device)
{
    requireInterfaces(device, sourceFile, __LINE__);
    hal::StorageApiInterface* api = device->getInterface();
    beat();
    // The image is loaded before the driver check, so a missing image fails even on a refused
    // driver.
    ImageInterface* image = getImage(device);
    beat(downloadTimeoutSeconds);

    // Both attributes must match exactly; any other version of the same driver is flashed.
    if (device->getAttribute(api->CtrlAttrDriverName) == refusedDriverName &&
        device->getAttribute(api->CtrlAttrDriverVersion) == refusedDriverVersion) {
        logger_->print(logHostAndEngineering,
                       "This component cannot be installed with the Windows XQCISSS3.sys driver version "
                       "100.18.2.64.  Please update the XQCISSS3.sys driver and restart the operating system "
                       "before installing this component\n");
        // The refusal throws a bare FlashFailedException before any download or boot-strap change.
        throw FlashFailedException(sourceFile, __LINE__);
    }

    const uint32_t size = static_cast<uint32_t>(image->size());
    // flashed ends up holding the second download's result; if the first download fails, no second
    // one runs and flashed stays false.
    bool flashed = api->flashControllerFirmware(device->getId(), image->data(), size);
    if (flashed) {
        // The controller takes the image for good only from a second download.
        beat();
        Sleep(secondDownloadDelayMilliseconds);
        flashed = api->flashControllerFirmware(device->getId(), image->data(), size);
    }
    beat(afterDownloadTimeoutSeconds);
    logger_->print(logHostAndEngineering, "%s\n", flashed ? "success" : "failure");

    // The boot-strap update runs whether or not the download succeeded, and before the failure is
    // thrown.
    setBootStrapDownshift(device);

    if (!flashed) {
        throwFailedFlash(device, __LINE__);
    }
    logger_->print(logHostAndEngineering, "Korvex flash confirmed successfully\n");
    // Success is reported by throwing, so flashController never returns normally.
    throw DeferredFlashSuccessException(sourceFile, __LINE__);
}

void HostFlashTask::setBootStrapDownshift(hal::DeviceBase* device)
{
    requireInterfaces(device, sourceFile, __LINE__);
    hal::StorageApiInterface* api = device->getInterface();
    // Only array controllers whose cache status equals the OK value are touched; any other device
    // returns before the read.
    if (!isArrayController(device) || device->getAttribute(api->CtrlCacheAttrStatus) != api->CtrlCacheAttrStatusValueOk) {
        return;
    }
    const std::string subsystemId = device->getAttribute(api->CtrlAttrSubSystemIdHex);
    // An exact, case-sensitive match of the subsystem id, unlike findImageFile, which uppercases
    // both sides.
    if (std::find(Operations::downshiftSubsystemIds.begin(), Operations::downshiftSubsystemIds.end(), subsystemId) ==
        Operations::downshiftSubsystemIds.end()) {
        return;
    }

    // The whole area is read even though only two of its bytes are used; a failed read returns
    // without writing.
    std::vector<uint8_t> area(bootStrapSize, 0);
    if (!api->readBootStrap(device->getId(), area.data(), bootStrapSize)) {
        return;
    }
    const uint8_t downshift = area[downshiftOffset];
    logger_->print(ComponentLogger::maskEngineeringLog,
                   "BootStrap values: DOWNSHIFT_BIT [%x]:%x CHECKSUM_DOWNSHIFT_BIT [%x]:%x\n", downshiftOffset,
                   downshift, downshiftChecksumOffset, area[downshiftChecksumOffset]);

    // These stay zero when countAssociates returns false, and are then only logged.
    uint8_t newDownshift = 0;
    uint8_t newChecksum = 0;
    const bool write = countAssociates(device, downshift, newDownshift, newChecksum);
    logger_->print(ComponentLogger::maskEngineeringLog,
                   "%d: New BootStrap values: DOWNSHIFT_BIT_VALUE:%x CHECKSUM_DOWNSHIFT_BIT_VALUE:%x\n",
                   write ? 1 : 0, newDownshift, newChecksum);
    // The value is written first and the checksum second; if the value write fails, nothing else
    // is written.
    if (!write || !api->writeBootStrap(device->getId(), &newDownshift, 1, downshiftOffset)) {
        return;
    }
    if (!api->writeBootStrap(device->getId(), &newChecksum, 1, downshiftChecksumOffset)) {
        // Never leave the new value standing with the old checksum.
        api->writeBootStrap(device->getId(), &downshift, 1, downshiftOffset);
    }
}

// Example: with a downshift byte of 0, 4 drives, 1 SEP and 0 SSDs the controller qualifies, so
// this returns true with new values 2 and 0xFE. With 9 drives and a byte of 2 it returns true with
// 0 and 0.
bool HostFlashTask::countAssociates(hal::DeviceBase* controller, uint8_t downshift, uint8_t& newDownshift,
                                    uint8_t& newChecksum)
{
    requireInterfaces(controller, sourceFile, __LINE__);
    hal::StorageApiInterface* api = controller->getInterface();
    // Counting starts at the controller's host node, not at the controller.
    hal::DeviceBase* start = controller->host;

    // An SSD is any device whose interface attribute equals either of the two solid-state values.
    hal::DeviceBase::OrDeviceFinder ssdFinder;
    ssdFinder.addMatcher(api->PhysicalDriveAttrInterface, api->PhysicalDriveAttrInterfaceValueSSSAS, true);
    ssdFinder.addMatcher(api->PhysicalDriveAttrInterface, api->PhysicalDriveAttrInterfaceValueSSSATA, true);
    hal::DeviceBase::AndDeviceFinder driveFinder;
    driveFinder.addMatcher(api->AttrType, api->PhysicalDriveAttrNameType, true);
    hal::DeviceBase::AndDeviceFinder sepFinder;
    sepFinder.addMatcher(api->AttrType, api->SEPAttrNameType, true);

    const uint32_t ssds = countMatches(start, ssdFinder);
    const uint32_t drives = countMatches(start, driveFinder);
    const uint32_t seps = countMatches(start, sepFinder);
    logger_->print(ComponentLogger::maskEngineeringLog, "Number of SSDs: %u Drives: %u SEPs: %u\n", ssds, drives,
                   seps);

    // Zero drives, two SEPs or a single SSD is each enough to fail the test.
    const bool qualifies = drives >= 1 && drives <= downshiftMaxDrives && seps <= downshiftMaxSeps && ssds == 0;
    // Nothing is written when the byte is 1, when it is already 2 and the controller qualifies, or
    // when it is already 0 and it does not. Any other byte, such as 3, is always overwritten.
    if (downshift == downshiftNever || (downshift == downshiftOn && qualifies) ||
        (downshift == downshiftOff && !qualifies)) {
        return false;
    }
    newDownshift = qualifies ? downshiftOn : downshiftOff;
    newChecksum = qualifies ? downshiftOnChecksum : downshiftOffChecksum;
    return true;
}

void HostFlashTask::flashSEP(hal::DeviceBase* device)
{
    requireInterfaces(device, sourceFile, __LINE__);
    beat();
    hal::DeviceBase* host = device->host;
    // Pausing applies only when the host is an array controller; under any other host the SEP is
    // flashed without pausing.
    if (isArrayController(host)) {
        if (!host->getInterface()->pauseBackgroundActivityAndHotplugEvents(host->getId())) {
            // A pause failure throws before any download, and nothing is resumed.
            throw FailedPauseHotplugEvents(sourceFile, __LINE__);
        }
    }

    bool flashed = false;
    try {
        flashed = downloadSepImage(device);
    } catch (const std::exception& error) {
        beat(afterDownloadTimeoutSeconds);
        logger_->print(logHostAndEngineering, "ERROR %s\n", error.what());
        if (!resumeHotplugEvents(host)) {
            throw FailedResumeHotplugEvents(sourceFile, __LINE__);
        }
        throw;
    } catch (...) {
        beat(afterDownloadTimeoutSeconds);
        if (!resumeHotplugEvents(host)) {
            logger_->print(logHostAndEngineering,
                           "A failure occurred when resuming hot-plug events on the controller\n");
        }
        throw;
    }
    beat(afterDownloadTimeoutSeconds);
    // A resume failure after a completed download throws and takes precedence over the download's
    // outcome.
    if (!resumeHotplugEvents(host)) {
        throw FailedResumeHotplugEvents(sourceFile, __LINE__);
    }
    beat();

    if (!flashed) {
        throwFailedFlash(device, __LINE__);
    }
    logger_->print(logHostAndEngineering, "SEP flash confirmed successfully\n");
    // As for controllers, success is reported by throwing.
    throw DeferredFlashSuccessException(sourceFile, __LINE__);
}

bool HostFlashTask::downloadSepImage(hal::DeviceBase* device)
{
    beat();
    // Image-loading errors propagate to flashSEP's handlers, which still try to resume hot-plug
    // events.
    ImageInterface* image = getImage(device);
    beat(downloadTimeoutSeconds);
    const bool flashed = device->getInterface()->flashSepFirmware(device->getId(), image->data(),
                                                                  static_cast<uint32_t>(image->size()));
    logger_->print(logHostAndEngineering, "%s\n", flashed ? "success" : "failure");
    return flashed;
}

bool HostFlashTask::resumeHotplugEvents(hal::DeviceBase* host)
{
    // Mirrors the pause condition in flashSEP, so a host that was never paused reports success.
    if (!isArrayController(host)) {
        return true;
    }
    return host->getInterface()->resumeBackgroundActivityAndHotplugEvents(host->getId());
}

} // namespace Ostrel

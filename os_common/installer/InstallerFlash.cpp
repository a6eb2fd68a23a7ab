// The installer's flash phase: the selection, the option filters, the
// grouping of the devices into flash tasks and the run that ends with the
// final status.
#include <exception>
#include <string>
#include <utility>

#include "os_common/flash/DiskFlashTask.h"
#include "os_common/flash/HostFlashTask.h"
#include "os_common/flash/filter/FlashableFinder.h"
#include "os_common/flash/filter/InstallerDeviceFilters.h"
#include "os_common/hal/flashDevice.h"
#include "os_common/image/Decoder.h"
#include "os_common/installer/DeviceBlock.h"
#include "os_common/installer/Installer.h"
#include "os_common/installer/InstallerExitException.h"
#include "os_common/installer/InstallerGlobals.h"
#include "os_common/installer/StorageInterfaceObject.h"
#include "os_common/logging/ComponentLogger.h"
#include "os_common/threads/AbandonedObjects.h"
#include "os_common/xml/file/SelectionXmlHandler.h"

namespace Ostrel {

namespace {

constexpr const char* kSourceFile = "..\\os_common\\installer\\installer";
constexpr int32_t kHostAndEngineeringLog = ComponentLogger::maskHost | ComponentLogger::maskEngineeringLog;
// Firmware images are looked up in the package directory.
constexpr const char* kImageDirectory = ".";

constexpr int32_t kHostTask = 0;
constexpr int32_t kDiskTask = 1;

bool flashesOnHostTask(const hal::DeviceBase* device)
{
    const int32_t type = device->getDeviceType();
    return type == hal::DeviceTypeArrayController || type == hal::DeviceTypeCsmiHba ||
           type == hal::DeviceTypeGenericHba || type == hal::DeviceTypeSep;
}

} // namespace

void Installer::flash()
{
    try {
        runFlash(optionParser_.isSet('u') ? readSelection(optionParser_.getShortValue('u')) : candidates_);
    } catch (const InstallerExitException&) {
        throw;
    } catch (const std::exception& e) {
        throw DependencyOrToolException(e) << "exception while running installer";
    }
}

hal::DeviceSet Installer::readSelection(const std::string& path)
{
    SelectionXmlHandler selection;
    selection.loadFile(path);
    logger_->print(ComponentLogger::maskEngineeringLog, "%s", selection.toString().c_str());

    selection.addDevices(candidates_);
    hal::DeviceSet selected;
    selection.select(selected);
    logger_->addCount(ComponentLogger::countSkippedByUser, static_cast<int32_t>(candidates_.size() - selected.size()));
    requireAllowed(selected, candidates_);

    for (const SelectionXmlHandler::UserOption& option : selection.userOptions()) {
        if (option.first != deferredSelectionOption || option.second != "true") {
            continue;
        }
        // Only where the device can take it: a deferred kind on a device
        // without deferred support would leave it nothing to flash by.
        for (hal::DeviceBase* device : selected) {
            auto* flashable = dynamic_cast<hal::FlashDeviceBase*>(device);
            if (flashable != nullptr && flashable->supportsFlashKind(hal::FlashKindDeferred)) {
                flashable->flashKind = hal::FlashKindDeferred;
            }
        }
    }
    return selected;
}

void Installer::requireAllowed(const hal::DeviceSet& selected, const hal::DeviceSet& allowed)
{
    for (hal::DeviceBase* device : selected) {
        // The sets order devices by id: the one found must be this device.
        const auto found = allowed.find(device);
        if (found == allowed.end() || *found != device) {
            throw DependencyOrToolException(kSourceFile, __LINE__)
                << "Invalid device " << static_cast<const void*>(device);
        }
    }
}

void Installer::applyOptionFilters(hal::DeviceSet& devices)
{
    if (devices.empty()) {
        throw FlashNotRequiredException(kSourceFile);
    }
    const size_t before = devices.size();

    DeviceVendorFilter vendor(&componentXml_);
    DowngradeFilter downgrade(&componentXml_, kImageDirectory);
    RewriteFilter rewrite(&componentXml_, kImageDirectory);
    const bool force = optionParser_.isSet("force");
    const bool silent = optionParser_.isSet("silent");
    FlashableFinder finder;
    if (!force) {
        finder.addFilter(&vendor);
    }
    // Interactive hosts choose up-to-date and newer devices through the
    // selection file; only a silent run filters them here.
    if (silent && !force && !optionParser_.isSet("rewrite")) {
        finder.addFilter(&rewrite);
    }
    if (silent && !force && !optionParser_.isSet("downgrade")) {
        finder.addFilter(&downgrade);
    }
    devices = finder.filterDevices(devices);

    const DeviceFilter* const reported[] = {&vendor, &downgrade, &rewrite};
    for (const DeviceFilter* filter : reported) {
        const hal::DeviceSet& rejected = filter->getRejected();
        const std::string block = formatDeviceBlock(
            rejected, "The following " + std::to_string(rejected.size()) + " device(s) will not be updated",
            filter->toString());
        if (!block.empty()) {
            logger_->print(kHostAndEngineeringLog, "%s\n", block.c_str());
        }
    }

    if (optionParser_.isSet("deferred")) {
        for (const hal::DeviceBase* device : removeNonDeferred(devices)) {
            logger_->print(kHostAndEngineeringLog,
                           "Device %s will not be updated because it does not support deferred flashing\n",
                           device->getDisplayName().c_str());
        }
    }
    logger_->addCount(ComponentLogger::countSkippedByComponent, static_cast<int32_t>(before - devices.size()));

    if (devices.empty()) {
        if (!downgrade.getRejected().empty()) {
            throw NoFlashAttemptMadeException(kSourceFile, __LINE__);
        }
        throw FlashNotRequiredException(kSourceFile);
    }
}

hal::DeviceSet Installer::removeNonDeferred(hal::DeviceSet& devices)
{
    const bool selectionFile = optionParser_.isSet('u');
    hal::DeviceSet removed;
    for (auto it = devices.begin(); it != devices.end();) {
        auto* flashable = dynamic_cast<hal::FlashDeviceBase*>(*it);
        if (flashable != nullptr) {
            flashable->flashKind = hal::FlashKindDeferred;
        }
        if (selectionFile || (flashable != nullptr && flashable->supportsFlashKind(hal::FlashKindDeferred))) {
            ++it;
        } else {
            removed.insert(*it);
            it = devices.erase(it);
        }
    }
    return removed;
}

Installer::GroupMap Installer::groupDevices(const hal::DeviceSet& devices)
{
    GroupMap groups;
    for (hal::DeviceBase* device : devices) {
        std::string key = device->host != nullptr ? device->host->getId() : std::string();
        if (flashesOnHostTask(device)) {
            groups[kHostTask][key].insert(device);
            continue;
        }
        // Drives of one array behind one host share a task.
        for (const hal::DeviceBase* associate : device->getAssociates()) {
            if (associate->isDeviceType(hal::DeviceTypeArray)) {
                key += "_" + associate->getId();
            }
        }
        groups[kDiskTask][key].insert(device);
    }
    return groups;
}

void Installer::runFlash(hal::DeviceSet devices)
{
    TaskList tasks;
    bool completed = true;
    try {
        applyOptionFilters(devices);
        for (const auto& [kind, keyed] : groupDevices(devices)) {
            for (const auto& [key, members] : keyed) {
                if (kind == kHostTask) {
                    // A host task orders its devices by controller as it is made.
                    tasks.push_back(std::make_unique<HostFlashTask>(members, makeDecoder(), kImageDirectory,
                                                                    &componentXml_, &taskXml_, logger_,
                                                                    &optionParser_));
                } else {
                    tasks.push_back(std::make_unique<DiskFlashTask>(members, makeDecoder(), kImageDirectory,
                                                                    &componentXml_, &taskXml_, logger_,
                                                                    &optionParser_));
                }
            }
        }

        // Until the pool answers, a worker may still be inside a task.
        completed = false;
        completed = runTasks(tasks);
        int32_t status = 0;
        std::string message;
        if (!completed) {
            // A killed task cannot resume its controllers: its device I/O
            // fails from the moment it was killed.
            FlashTask::BackgroundActivityControl::resumeAll(getStorageInterfaceObject());
            status = DependencyOrToolException::Status;
            message = std::string("Not all threads completed successfully. ") +
                      "Any active/pending flashes could have timed-out and can not be confirmed successful. " +
                      "See log for details";
        } else {
            status = finalStatus(tasks, message);
            if (status == FlashTask::FlashDeferredGenericSuccessException::Status) {
                checkCpldRevisions(tasks);
            }
        }
        InstallerExitException exit(message);
        exit.setExitStatus(status);
        throw exit;
    } catch (...) {
        if (!completed) {
            // A killed or abandoned worker's thread may still be inside its
            // task or hold the task's lock: the tasks are kept, never
            // destroyed.
            for (std::unique_ptr<FlashTask>& task : tasks) {
                abandonObject(task.release());
            }
        }
        throw;
    }
}

} // namespace Ostrel

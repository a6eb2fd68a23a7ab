// The installer's candidate step: which discovered devices this package may
// flash, with which flash kind, and the summary of them for the host.
#include <exception>
#include <memory>
#include <string>

#include "os_common/flash/filter/DeviceSetOperations.h"
#include "os_common/flash/filter/DeviceVersion.h"
#include "os_common/flash/filter/FlashableFinder.h"
#include "os_common/flash/filter/HostStatusFilter.h"
#include "os_common/flash/filter/RestrictionFilter.h"
#include "os_common/flash/filter/SEPZoningFilter.h"
#include "os_common/flash/filter/SpecFilter.h"
#include "os_common/flash/filter/StatusFilter.h"
#include "os_common/flash/filter/SupportFilter.h"
#include "os_common/hal/flashDevice.h"
#include "os_common/installer/DeviceBlock.h"
#include "os_common/installer/Installer.h"
#include "os_common/installer/InstallerExitException.h"
#include "os_common/logging/ComponentLogger.h"

namespace Ostrel {

namespace {

constexpr int32_t kHostAndEngineeringLog = ComponentLogger::maskHost | ComponentLogger::maskEngineeringLog;
constexpr int32_t kHostLogAndConsole =
    ComponentLogger::maskHost | ComponentLogger::maskEngineeringLog | ComponentLogger::maskConsole;

// The pick of one category: the device with the lowest firmware version, the
// first in set order among equals.
struct OldestPick {
    hal::DeviceBase* device = nullptr;
    std::unique_ptr<VersionBase> version;

    void offer(hal::DeviceBase* candidate)
    {
        std::unique_ptr<VersionBase> offered = makeDeviceVersion(*candidate, candidate->getFirmwareVersion());
        if (device == nullptr || *offered < *version) {
            device = candidate;
            version = std::move(offered);
        }
    }
};

} // namespace

int32_t Installer::identifyCandidates()
{
    try {
        applySupportFilters();
        resolveFlashKinds();

        const hal::DeviceBase* oldest = oldestDevice();
        const std::string imageVersion =
            oldest != nullptr ? componentXml_.getImageVersion(*oldest, currentDirectory()) : componentXml_.getVersion();
        const std::string oldestName = oldest != nullptr ? oldest->getDisplayName() : "n/a";
        const std::string oldestVersion = oldest != nullptr ? oldest->getFirmwareVersion() : "n/a";
        logger_->print(ComponentLogger::maskHost,
                       "Any Supported?:        %s\nComponent Version:     %s\nOldest Device:         %s (%s)\n"
                       "Image Version:         %s\nInstaller State:       %d\n",
                       supportedDevices_.empty() ? "no" : "yes", componentXml_.getVersion().c_str(),
                       oldestName.c_str(), oldestVersion.c_str(), imageVersion.c_str(),
                       static_cast<int>(installerState()));

        const auto skipped = static_cast<int32_t>(supportedDevices_.size() - candidates_.size());
        return logger_->addCount(ComponentLogger::countSkippedByComponent, skipped);
    } catch (const InstallerExitException&) {
        throw;
    } catch (const std::exception& e) {
        throw DependencyOrToolException(e) << "exception while identifying flash candidates";
    }
}

void Installer::applySupportFilters()
{
    SupportFilter support(componentXml_);
    SpecFilter specification;
    StatusFilter status;
    RestrictionFilter restriction(taskXml_);
    HostStatusFilter hostStatus;
    SEPZoningFilter zoning;

    FlashableFinder finder;
    finder.addFilter(&support);
    finder.addFilter(&specification);
    finder.addFilter(&restriction);
    const bool hostComponent = componentXml_.isHostDeviceComponent();
    if (!optionParser_.isSet("force-ignore-bad-dev-status")) {
        finder.addFilter(hostComponent ? static_cast<FilterInterface*>(&hostStatus) : &status);
    }
    if (hostComponent) {
        finder.addFilter(&zoning);
    }
    candidates_ = finder.findFlashable(&discoveryRoot_.rootDevice);
    supportedDevices_ = support.getPassed();

    const std::string unsupported = formatDeviceBlock(
        support.getRejected(), "The following devices are not supported by this component", support.toString());
    if (!unsupported.empty()) {
        logger_->print(ComponentLogger::maskEngineeringLog, "%s\n", unsupported.c_str());
    }

    // Only devices of a listed model are reported as refused by the others.
    struct Refusal {
        const FilterInterface& filter;
        int32_t mask;
        hal::DeviceSet devices;
    };
    Refusal refusals[] = {
        {restriction, kHostAndEngineeringLog, setIntersection(supportedDevices_, restriction.getRejected())},
        {specification, kHostAndEngineeringLog, setIntersection(supportedDevices_, specification.getRejected())},
        {status, kHostLogAndConsole, setIntersection(supportedDevices_, status.getRejected())},
        {hostStatus, kHostLogAndConsole, setIntersection(supportedDevices_, hostStatus.getRejected())},
        {zoning, kHostLogAndConsole, setIntersection(supportedDevices_, zoning.getRejected())},
    };
    const std::string description = restriction.getDescription();
    if ((!refusals[0].devices.empty() || !refusals[1].devices.empty()) && !description.empty()) {
        logger_->print(kHostAndEngineeringLog, "%s\n", description.c_str());
    }
    for (const Refusal& refusal : refusals) {
        const std::string block = formatDeviceBlock(
            refusal.devices, "The following " + std::to_string(refusal.devices.size()) + " device(s) will not be updated",
            refusal.filter.toString());
        if (!block.empty()) {
            logger_->print(refusal.mask, "%s\n", block.c_str());
        }
    }

    const std::string supported = formatDeviceBlock(
        candidates_, "The following " + std::to_string(candidates_.size()) + " devices are supported",
        "Meet all requirements");
    if (!supported.empty()) {
        logger_->print(ComponentLogger::maskEngineeringLog, "%s\n", supported.c_str());
    }
}

void Installer::resolveFlashKinds()
{
    const hal::DeviceSet devices = candidates_;
    for (hal::DeviceBase* device : devices) {
        auto* flashable = dynamic_cast<hal::FlashDeviceBase*>(device);
        const int32_t kind = flashable != nullptr ? flashable->flashKind : int32_t{hal::FlashKindNone};
        if (kind == hal::FlashKindNone) {
            if (flashable != nullptr && flashable->supportsFlashKind(hal::FlashKindImmediate)) {
                flashable->flashKind = hal::FlashKindImmediate;
            } else if (flashable != nullptr && flashable->supportsFlashKind(hal::FlashKindDeferred)) {
                flashable->flashKind = hal::FlashKindDeferred;
            } else {
                logger_->print(kHostAndEngineeringLog,
                               "Device %s will not be updated because it does not support deferred or immediate "
                               "flashing online\n",
                               device->getDisplayName().c_str());
                candidates_.erase(device);
            }
        } else if (!flashable->supportsFlashKind(kind)) {
            logger_->print(ComponentLogger::maskEngineeringLog,
                           "Device %s will not be updated because it does not support deferred or immediate "
                           "flashing\n",
                           device->getId().c_str());
            candidates_.erase(device);
        }
    }
}

hal::DeviceBase* Installer::oldestDevice() const
{
    OldestPick controller;
    OldestPick drive;
    OldestPick other;
    for (hal::DeviceBase* device : supportedDevices_) {
        if (dynamic_cast<const hal::FlashDevice::Ctrl*>(device) != nullptr) {
            controller.offer(device);
        } else if (dynamic_cast<const hal::FlashDevice::Disk*>(device) != nullptr && device->isMakerBranded()) {
            drive.offer(device);
        } else {
            other.offer(device);
        }
    }
    if (controller.device != nullptr) {
        return controller.device;
    }
    return other.device != nullptr ? other.device : drive.device;
}

} // namespace Ostrel

#include "os_common/installer/Installer.h"

#include <cstdio>
#include <exception>

#include "os_common/file/PathFunctions.h"
#include "os_common/flash/filter/DeviceVersion.h"
#include "os_common/hal/flashDevice.h"
#include "os_common/installer/InstallerExitException.h"
#include "os_common/installer/InstallerGlobals.h"
#include "platform/clock.h"
#include "platform/environment.h"

namespace Ostrel {

namespace {

constexpr const char* kSourceFile = "..\\os_common\\installer\\installer";

} // namespace

Installer::Installer(ComponentLogger* logger) : startTime_{}, logger_(logger)
{
    GetLocalTime(&startTime_);
}

void Installer::init(int argc, char** argv)
{
    try {
        registerOptions();
        parseArguments(argc, argv);
        announceVersion();
        readTaskXml();
        readComponentXml();
        if (optionParser_.isSet("api-verbose-log")) {
            setApiVerboseLogPath();
        }
        reportOsInformation();
        discoverDevices();
        identifyCandidates();
        if (optionParser_.isSet('d')) {
            writeDiscoveryXml(optionParser_.getShortValue('d'));
            throw NoFlashAttemptMadeException(kSourceFile, __LINE__) << "Device discovery complete";
        }
        openChannel();
        if (optionParser_.isSet("aux-power-cycle")) {
            runAuxPowerCycle();
        }
    } catch (const InstallerExitException&) {
        throw;
    } catch (const std::exception& e) {
        throw DependencyOrToolException(e) << "exception while initializing installer";
    }
}

std::string Installer::candidateText() const
{
    std::string text = "\t\t\t\t\t\t\t";
    for (const hal::DeviceBase* device : supportedDevices_) {
        if (dynamic_cast<const hal::FlashDevice::Ctrl*>(device) != nullptr ||
            dynamic_cast<const hal::FlashDevice::SEP*>(device) != nullptr) {
            text += device->getDisplayName() + ": " + device->getFirmwareVersion() + "\t\t\t\t";
        }
    }
    return text;
}

int32_t Installer::installerState()
{
    if (supportedDevices_.empty()) {
        return 0;
    }
    bool anyEqual = false;
    for (const hal::DeviceBase* device : supportedDevices_) {
        const std::string imageVersion = componentXml_.getImageVersion(*device, currentDirectory());
        const int32_t order =
            makeDeviceVersion(*device, device->getFirmwareVersion())->compare(*makeDeviceVersion(*device, imageVersion));
        if (order < 0) {
            return 1;
        }
        anyEqual = anyEqual || order == 0;
    }
    return anyEqual ? 2 : 3;
}

std::string Installer::logDirectory()
{
    const char* systemDrive = plat::getenv("systemdrive");
    return FileManager::joinPath(3, systemDrive != nullptr ? systemDrive : "", "ridurerad", "log");
}

std::string Installer::componentLogPath()
{
    return FileManager::joinPath(2, logDirectory().c_str(), componentLogName.c_str());
}

std::string Installer::componentName() const
{
    const std::string fileName = componentXml_.getFileName();
    const std::string name = fileName.substr(0, fileName.rfind('.'));
    return name.empty() ? "Component" : name;
}

std::string Installer::engineeringLogPath(const char* directory) const
{
    const std::string base = directory != nullptr ? std::string(directory) : logDirectory();
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%s%c%s_%d_%02d_%02d_%02d_%02d_%02d.log", base.c_str(), '\\',
                  componentName().c_str(), startTime_.wYear, startTime_.wMonth, startTime_.wDay, startTime_.wHour,
                  startTime_.wMinute, startTime_.wSecond);
    const std::string path(buffer);
    if (path.empty()) {
        throw DependencyOrToolException(kSourceFile, 462) << "Unable to generate path to verbose log file";
    }
    return path;
}

} // namespace Ostrel

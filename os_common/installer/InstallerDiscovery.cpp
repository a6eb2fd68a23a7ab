// The installer's device discovery and the discovery file.
#include <exception>

#include "os_common/file/FileHandler.h"
#include "os_common/file/PathFunctions.h"
#include "os_common/installer/Installer.h"
#include "os_common/installer/InstallerExitException.h"
#include "os_common/installer/InstallerGlobals.h"
#include "os_common/installer/StorageInterfaceObject.h"
#include "os_common/logging/ComponentLogger.h"
#include "os_common/xml/file/DiscoveryXmlHandler.h"

namespace Ostrel {

namespace {

constexpr const char* kSourceFile = "..\\os_common\\installer\\installer";
// Write access; the file is created or emptied.
constexpr int32_t kCreateOrTruncate = 0x22;

} // namespace

void Installer::discoverDevices()
{
    try {
        logger_->print(0x06, "%s (%s), searching...\n", componentXml_.getName("en").c_str(),
                       componentXml_.getVersion().c_str());
        engineeringLogPrinter = logger_->engineeringLog();
        hostLogPrinter = logger_->hostStream();
        globalOptionParser = &optionParser_;
        buildDeviceTree(discoveryRoot_, getStorageInterfaceObject());
        std::string tree;
        printDeviceTree(discoveryRoot_, tree);
        logger_->print(ComponentLogger::maskEngineeringLog, "%s", tree.c_str());
    } catch (const InstallerExitException&) {
        throw;
    } catch (const std::exception& e) {
        throw DependencyOrToolException(e) << "exception while building hardware inventory";
    }
}

void Installer::writeDiscoveryXml(const std::string& requestedPath)
{
    try {
        std::string path = requestedPath;
        if (path.empty()) {
            const std::string fileName = componentName() + "_disc.xml";
            path = FileManager::joinPath(2, logDirectory().c_str(), fileName.c_str());
        }
        logger_->print(0x03, "Generating discovery file at %s\n", path.c_str());

        DiscoveryXmlHandler discovery(componentXml_);
        for (hal::DeviceBase* device : candidates_) {
            discovery.addDevice(device);
        }
        discovery.addUserOption(deferredSelectionOption, "false");
        // Each device's version and action come from the image a flash of
        // this package would take for it, as the option filters judge them.
        discovery.addFirmwareDirectory(currentDirectory());
        discovery.generate();
        const std::string text = discovery.toString();

        FileManager::FileHandler file;
        if (!file.open(path.c_str(), kCreateOrTruncate)) {
            throw DependencyOrToolException(kSourceFile, 1297) << "Failed to open discovery file at " << path;
        }
        if (file.exists() && file.isOpen() &&
            file.write(text.data(), static_cast<int>(text.size())) == static_cast<int>(text.size())) {
            file.close();
            logger_->print(ComponentLogger::maskEngineeringLog, "%s", text.c_str());
            return;
        }
        throw DependencyOrToolException(kSourceFile, 1299) << "Failed to write data to " << path;
    } catch (const InstallerExitException&) {
        throw;
    } catch (const std::exception& e) {
        throw DependencyOrToolException(e) << "exception while generating discovery XML";
    }
}

} // namespace Ostrel

// The installer's start-up steps before device discovery: options, the
// version report, TASK.xml and the component description file, the storage
// library's verbose log and the operating-system report.
#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>

#include "os_common/file/Directory.h"
#include "os_common/file/PathFunctions.h"
#include "os_common/generic/TextFunctions.h"
#include "os_common/installer/Installer.h"
#include "os_common/installer/InstallerExitException.h"
#include "os_common/installer/InstallerGlobals.h"
#include "os_common/logging/ComponentLogger.h"
#include "os_common/operating_system/UnameImpl.h"
#include "platform/environment.h"
#include "velk/core/Library.h"

namespace Ostrel {

namespace {

constexpr const char* kSourceFile = "..\\os_common\\installer\\installer";

// The debug masks the storage library's verbose log accepts.
constexpr std::array<int32_t, 13> kDebugMasks = {0x1,  0x2,   0x4,   0x8,    0x10,   0x20,  0x40,
                                                 0x80, 0xF0, 0x100, 0x1000, 0x1FFF, 0x2000};

// The first entry of the directory whose name passes the test, joined with
// the directory; empty when there is none.
template <typename Test>
std::string findEntry(const std::string& directory, Test test)
{
    FileManager::Directory listing(directory);
    std::string name;
    while (listing.next(name)) {
        if (test(name)) {
            return FileManager::joinPath(2, directory.c_str(), name.c_str());
        }
    }
    return std::string();
}

// Why a component name cannot name the log files, or empty when it can: it
// must stay a plain file name inside the log folder.
std::string unsafeNameReason(const std::string& name)
{
    if (name.find("..") != std::string::npos) {
        return "Component name must not contain \"..\"";
    }
    for (const char c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return "Component name must not contain control characters";
        }
        if (std::string("\\/:<>\"|?*").find(c) != std::string::npos) {
            return std::string("Component name must not contain '") + c + "'";
        }
    }
    return std::string();
}

} // namespace

std::string Installer::currentDirectory()
{
    return ".";
}

std::string Installer::findTaskXml()
{
    return findEntry(currentDirectory(),
                     [](const std::string& name) { return toUpper(name) == toUpper(taskXmlName); });
}

std::string Installer::findComponentXml()
{
    return findEntry(currentDirectory(), [](const std::string& name) {
        return startsWith(name, "ZK", false) && endsWith(name, ".xml", false);
    });
}

bool Installer::discoveryArgumentRequired()
{
    const char* bootEnvironment = plat::getenv("ZRV_BOOTENV_SMPJTB");
    const char* level = plat::getenv("QUELLAN");
    if (bootEnvironment == nullptr || level == nullptr) {
        return false;
    }
    return endsWith(bootEnvironment, "yes", false) && stringToInt(level, 10) > 0;
}

void Installer::registerOptions()
{
    constexpr int32_t none = OptionParser::noArgument;
    try {
        OptionParser& p = optionParser_;
        p.addOption('e', "rewrite", none, "Flash device(s) even if device(s) shows up-to-date firmware");
        p.addOption('g', "downgrade", none, "Flash device(s) even if device(s) shows newer firmware");
        p.addOption('f', "force", none, "Force attempt flash of device(s) that have up-to-date or newer firmware");
        p.addLongOption("force-ignore-bad-dev-status", none,
                        "Force attempt flash of device(s) regardless of hardware state/status");
        p.addLongOption("force-ignore-timeouts", none, "Allow unresponsive updates to run indefinitely");
        p.addOption('h', "help", none, "Alias for '?'");
        p.addOption('?', "", none, "Show this help dialog");
        p.addOption('s', "silent", none, "Suppress verbose messages to terminal");
        p.addOption('r', "reboot", none, "");
        p.addLongOption("version", none, "Print version information");
        p.addLongOption("api-verbose-log", OptionParser::requiredArgument, "");
        p.addLongOption("aux-power-cycle", none, "Sends AUX Power Cycle request to Tavrik");
        p.addOption('d', "",
                    discoveryArgumentRequired() ? OptionParser::requiredArgument : OptionParser::optionalArgument,
                    "Generate discovery XML file only");
        p.addLongOption("deferred", none,
                        "Use deferred flashing instead of non-disruptive flash (system reboot will be required)");
        p.addLongOption("verbose_log", none, "Retain verbose log file even if component completes successfully");
        p.addOption('u', "", OptionParser::requiredArgument,
                    "Use the specified XML file to select which devices to flash");
        p.addLongOption("tpmbypass", none, "");
    } catch (const InstallerExitException&) {
        throw;
    } catch (const std::exception& e) {
        throw DependencyOrToolException(e) << "exception while initializing command line arguments";
    }
}

void Installer::parseArguments(int argc, char** argv)
{
    try {
        logger_->print(ComponentLogger::maskHost, "Run with %d Command Argument(s): ", argc);
        for (int i = 0; argv != nullptr && i < argc; ++i) {
            logger_->print(ComponentLogger::maskHost, "%s ", argv[i] != nullptr ? argv[i] : "");
        }
        logger_->print(ComponentLogger::maskHost, "\n\n");
        optionParser_.parse(argc, argv);
        validateArguments();
    } catch (const InstallerExitException&) {
        throw;
    } catch (const std::exception& e) {
        try {
            logger_->print(ComponentLogger::maskError, "%s", optionParser_.usage().c_str());
        } catch (const std::exception&) {
        }
        throw DependencyOrToolException(e) << "exception while parsing command line arguments";
    }
}

void Installer::validateArguments()
{
    const OptionParser& p = optionParser_;
    if (p.isSet('h') || p.isSet('?')) {
        logger_->print(0x05, "%s\n%s", versionReport().c_str(), p.usage().c_str());
        throw EarlyReturnSuccess(kSourceFile, 161);
    }
    if (p.isSet("version")) {
        logger_->print(0x05, "\n%s\n", versionReport().c_str());
        throw EarlyReturnSuccess(kSourceFile, 167);
    }
    if (p.isSet('u') && p.isSet('d')) {
        logger_->print(0x09, "%s", p.usage().c_str());
        throw DependencyOrToolException(kSourceFile, 174) << "Component cannot be run with both --usexml AND --discovery";
    }
    if (p.isSet('u')) {
        const std::string selection = p.getShortValue('u');
        if (selection.empty() || !FileManager::fileExists(selection)) {
            throw DependencyOrToolException(kSourceFile, 194) << "Selection XML <" << selection << "> "
                                                              << "was not found";
        }
    }
    if (p.isSet("api-verbose-log")) {
        const std::string mask = p.getValue("api-verbose-log");
        if (mask.empty()) {
            logger_->print(0x09, "%s", p.usage().c_str());
            throw DependencyOrToolException(kSourceFile, 203) << "Argument to <" << mask << "> " << "was not found";
        }
        const int32_t value = stringToInt(mask, 16);
        if (std::find(kDebugMasks.begin(), kDebugMasks.end(), value) == kDebugMasks.end()) {
            logger_->print(0x09, "Invalid Debug Mask Option: %s\n", mask.c_str());
            throw DependencyOrToolException(kSourceFile, 232)
                << "Argument to <" << "api-verbose-log" << "> " << "is invalid\n";
        }
    }
}

std::string Installer::versionReport()
{
    if (componentXml_.getVersion().empty()) {
        try {
            readComponentXml();
        } catch (const std::exception&) {
        }
    }
    const std::string version = componentXml_.getVersion();
    std::string report = version.empty() ? "ERROR" : componentXml_.getFileName() + " - " + componentXml_.getName("en");
    report += "\n    Component Version: " + (version.empty() ? std::string("ERROR") : version) + "\n";
    report += "    Component Build: " + uintToString(componentBuildNumber) + "\n";
    report += "    RAVIDIR Version: " + uintToString(Core::GetLibraryVersionMajor()) + "." +
              uintToString(Core::GetLibraryVersionMinor()) + "." + uintToString(Core::GetLibraryVersionRevision()) +
              "." + uintToString(Core::GetLibraryVersionBuild());
    return report;
}

void Installer::announceVersion()
{
    try {
        logger_->print(0x03, "%s\n", versionReport().c_str());
    } catch (const InstallerExitException&) {
        throw;
    } catch (const LogStreamBase::LogStreamException& e) {
        throw DependencyOrToolException(e) << "exception while opening/writing to component log file";
    } catch (const std::exception& e) {
        throw DependencyOrToolException(e) << "exception while generating component log file";
    }
}

void Installer::readTaskXml()
{
    try {
        const std::string path = findTaskXml();
        logger_->print(0x03, "Attempting to open TASK XML file: %s\n", path.c_str());
        if (!path.empty() && FileManager::fileExists(path)) {
            taskXml_.loadFile(path);
            if (!taskXml_.isOnlineAllowed()) {
                throw DependencyOrToolException(kSourceFile, 429) << "This component cannot be run online";
            }
        }
    } catch (const InstallerExitException&) {
        throw;
    } catch (const std::exception& e) {
        throw DependencyOrToolException(e) << "exception while parsing " << taskXmlName;
    }
}

void Installer::readComponentXml()
{
    try {
        const std::string path = findComponentXml();
        if (path.empty() || !FileManager::fileExists(path)) {
            throw DependencyOrToolException(kSourceFile, 387) << "Could not find a ZKXXXXXX.xml component XML file";
        }
        componentXml_.loadFile(path);
        const std::string name = componentName();
        if (name.size() < 8) {
            throw DependencyOrToolException(kSourceFile, 393)
                << "Invalid component XML file: Should be at least 8 characters";
        }
        // The name becomes part of the log and discovery file names.
        const std::string reason = unsafeNameReason(name);
        if (!reason.empty()) {
            throw DependencyOrToolException(kSourceFile, 396) << "Invalid component XML file: " << reason;
        }
    } catch (const InstallerExitException&) {
        throw;
    } catch (const std::exception& e) {
        throw DependencyOrToolException(e) << "exception while parsing component XML";
    }
}

std::string Installer::setApiVerboseLogPath()
{
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%s%c%s_%s_%d_%02d_%02d_%02d_%02d_%02d.log", logDirectory().c_str(), '\\',
                  componentName().c_str(), "API", startTime_.wYear, startTime_.wMonth, startTime_.wDay,
                  startTime_.wHour, startTime_.wMinute, startTime_.wSecond);
    const std::string path(buffer);
    if (path.empty()) {
        throw DependencyOrToolException(kSourceFile, 565) << "Unable to generate path to ravidir verbose log file";
    }
    apiVerboseLogPath = path;
    return path;
}

void Installer::reportOsInformation()
{
    try {
        discoveryRoot_.kernelInfo.load(&globalUnameImpl());
        logger_->print(ComponentLogger::maskEngineeringLog, "OS Information:\n%s\n",
                       discoveryRoot_.kernelInfo.toString().c_str());
    } catch (const InstallerExitException&) {
        throw;
    } catch (const std::exception& e) {
        throw DependencyOrToolException(e) << "exception while reporting OS information";
    }
}

} // namespace Ostrel

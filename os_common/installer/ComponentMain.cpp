/*
 * Holds the single component object and runs its life cycle. Loading the library calls
 * InitFromCommandLine. Install calls RunAndSummarize once, which flashes only after a completed
 * start-up. CleanUpRun then maps the internal exit status through statusMap, adds its text to
 * details, and keeps or deletes the engineering log. exitStatus and details are the shared state
 * each stage sets or adds to. Host-facing methods catch their own exceptions and report through
 * status and details.
 */
#include "os_common/installer/ComponentMain.h"

#include <cstdio>
#include <algorithm>
#include <exception>

#include "os_common/file/PathFunctions.h"
#include "os_common/generic/TextFunctions.h"
#include "os_common/generic/WideText.h"
#include "os_common/installer/HostText.h"
#include "os_common/installer/InstallerExitException.h"
#include "os_common/logging/DebugTracer.h"
#include "Source/basecomp/TextUtilities.h"
#include "platform/command_line.h"

namespace {

// Created by getComponentMain and set back to null on deletion, so a later call builds a new
// object.
ComponentMain* componentMain = nullptr;
WCHAR* emptyWideString = nullptr;

// The summary for standard output is cut to 4095 bytes by this buffer.
constexpr size_t kStandardOutputSummaryBytes = 4096;
// The arguments are the summary-messages block, the exit status and the trimmed details.
constexpr const char* kSummaryFormat = "============ Summary ============\nOstrel Finished\n%sExit Status: %d\n%s\n";

} // namespace

ComponentMain* getComponentMain()
{
    if (componentMain == nullptr) {
        componentMain = new ComponentMain();
    }
    return componentMain;
}

void deleteComponentMain()
{
    delete componentMain;
    componentMain = nullptr;
}

const WCHAR* getEmptyWideString()
{
    if (emptyWideString == nullptr) {
        emptyWideString = new WCHAR[1]{0};
    }
    return emptyWideString;
}

// The text is passed as a "%s" argument, so percent signs in it are never taken as format
// directives.
void componentLogCallback(const std::u16string& text)
{
    CCmpLog* log = getComponentMain()->GetLog();
    if (log != nullptr) {
        log->Log(0, 0, nullptr, 0, "%s", AnsiText(text).c_str());
    }
}

// Points the debug tracer at the engineering log. Only a host stream of type HostStream gets its
// text forwarded into the component log.
ComponentMain::ComponentMain() : initialized(false), installer(&logger), exitStatus(0)
{
    DebugTracer::setTracerTarget(logger.engineeringLog());
    logger.engineeringLog()->timestamps = true;
    getEmptyWideString();
    if (auto* host = dynamic_cast<ComponentLogger::HostStream*>(logger.hostStream())) {
        host->setFunction(componentLogCallback);
    }
}

// setTracerTarget returns the earlier target. The tracer is left cleared only if it still pointed
// at this object's engineering log; any other target is put back.
ComponentMain::~ComponentMain()
{
    PrintInterface* previous = DebugTracer::setTracerTarget(nullptr);
    if (previous != logger.engineeringLog()) {
        DebugTracer::setTracerTarget(previous);
    }
    delete[] emptyWideString;
    emptyWideString = nullptr;
}

ComponentLogger::EngineeringLog* ComponentMain::engineeringLogFile()
{
    return dynamic_cast<ComponentLogger::EngineeringLog*>(logger.engineeringLog());
}

void ComponentMain::registerStatusMappings()
{
    try {
        statusMap.initialize();
    } catch (const std::exception& e) {
        throw Ostrel::Installer::DependencyOrToolException(e) << "exception while initializing status code mapper";
    }
}

// Timestamps are off while the file opens and its history is printed, and back on only after
// success. On failure the file is reopened with an empty path and the error is rethrown, leaving
// timestamps off.
void ComponentMain::openEngineeringLog()
{
    ComponentLogger::EngineeringLog* file = engineeringLogFile();
    if (file == nullptr) {
        return;
    }
    file->timestamps = false;
    try {
        const std::string directory = AnsiText(GetLog() != nullptr ? GetLog()->GetVerboseLogDirectory() : u"");
        const std::string path = installer.engineeringLogPath(directory.c_str());
        // A run started in the same second as an earlier one replaces its log.
        file->openFile(path.c_str(), true);
        file->printf("%s\n", file->getHistory().c_str());
    } catch (...) {
        try {
            file->openFile("", false);
        } catch (...) {
        }
        throw;
    }
    file->timestamps = true;
}

// The steps run in order, and initialized becomes true only after the log opens. An installer exit
// keeps its own status and message; any other failure falls to keepUnexpectedFailure.
bool ComponentMain::InitFromCommandLine(int argc, char** argv)
{
    initialized = false;
    try {
        Initialise();
        exitStatus = 0;
        registerStatusMappings();
        installer.init(argc, argv);
        openEngineeringLog();
        initialized = true;
    } catch (const Ostrel::Installer::InstallerExitException& e) {
        exitStatus = e.exitStatus();
        details = e.getMessage() + "\n";
    } catch (const std::exception& e) {
        keepUnexpectedFailure(e.what());
    } catch (...) {
        keepUnexpectedFailure("Unknown Exception");
    }
    return initialized;
}

// Unlike start-up, an installer exit here takes its text from what(), not getMessage().
void ComponentMain::RunInstaller()
{
    try {
        installer.flash();
    } catch (const Ostrel::Installer::InstallerExitException& e) {
        exitStatus = e.exitStatus();
        details = std::string(e.what()) + "\n";
    } catch (const std::exception& e) {
        keepUnexpectedFailure(e.what());
    } catch (...) {
        keepUnexpectedFailure("Unknown Exception");
    }
}

void ComponentMain::keepUnexpectedFailure(const char* text)
{
    exitStatus = Ostrel::Installer::DependencyOrToolException::Status;
    // Details are added to rather than replaced, so earlier messages stay in the host's text.
    details += std::string(text) + "\n";
}

// A start-up that failed with a status skips the update and keeps that status. CleanUpRun maps the
// status before the summary is printed, so the printed and returned status is the mapped one.
int ComponentMain::RunAndSummarize()
{
    std::string summary;
    try {
        if (initialized && exitStatus == 0) {
            RunInstaller();
        } else if (!initialized && exitStatus == 0) {
            // Start-up neither completed nor ended in a handler: the update
            // cannot have run, which is no success.
            exitStatus = Ostrel::Installer::DependencyOrToolException::Status;
            details += "Component start-up did not complete\n";
        }
        summary = logger.getSummary();
        // The pointer to the component log is added only when at least one item failed or was
        // skipped.
        if (logger.getCount(ComponentLogger::countFailed) + logger.getCount(ComponentLogger::countSkippedByComponent) >
            0) {
            summary += "\nSee log at " + Ostrel::Installer::componentLogPath() + " for details";
        }
        CleanUpRun();
        const std::string block = summary.empty() ? "" : "\nSummary Messages\n================\n" + summary + "\n\n";
        logger.print(ComponentLogger::maskHost | ComponentLogger::maskEngineeringLog, kSummaryFormat, block.c_str(),
                     exitStatus, trim(details).c_str());
    } catch (const std::exception& e) {
        // Clean-up still runs when summarizing throws, and the status is then set to 0.
        CleanUpRun();
        details += std::string(e.what()) + "\n";
        exitStatus = 0;
    } catch (...) {
        CleanUpRun();
        exitStatus = 0;
    }

    // Standard output gets the summary on every path, including after an exception, so the block
    // is built again here.
    const std::string block = summary.empty() ? "" : "\nSummary Messages\n================\n" + summary + "\n\n";
    char buffer[kStandardOutputSummaryBytes];
    const int length =
        std::snprintf(buffer, sizeof buffer, kSummaryFormat, block.c_str(), exitStatus, trim(details).c_str());
    if (length > 0) {
        // snprintf reports the full length even when it truncates. Taking the minimum keeps the
        // write inside the terminated buffer: for example, a length of 5000 writes 4095 bytes.
        std::fwrite(buffer, 1, std::min(static_cast<size_t>(length), sizeof buffer - 1), stdout);
        std::fflush(stdout);
    }
    return exitStatus;
}

bool ComponentMain::retainEngineeringLog() const
{
    // This is called after the status has been mapped, so the comparison is against the mapped
    // value.
    return exitStatus == Ostrel::KestrumStatus::HostFatalError || installer.optionParser().isSet("verbose_log");
}

// The channel is closed first, and the status mappings are made sure of before mapping. The
// internal status is logged before it is replaced by its mapped value. Any failure sets the status
// to 0 and adds a message.
void ComponentMain::CleanUpRun()
{
    try {
        installer.closeChannel();
        // A missing entry for status 0 is taken to mean the mappings were never registered.
        if (!statusMap.contains(0)) {
            // Start-up never reached its registration of the statuses.
            registerStatusMappings();
        }
        logger.print(ComponentLogger::maskEngineeringLog, "Internal Exit Status: %d\n", exitStatus);
        exitStatus = statusMap.map(exitStatus);
        AppendStatusText();
        if (retainEngineeringLog()) {
            // A run that failed before the engineering log was opened has no
            // file to point the reader to.
            ComponentLogger::EngineeringLog* file = engineeringLogFile();
            if (file != nullptr && !file->getPath().empty()) {
                logger.print(ComponentLogger::maskHost | ComponentLogger::maskEngineeringLog, "See log at %s\n",
                             file->getPath().c_str());
            }
        } else {
            DeleteEngineeringLog();
        }
    } catch (const std::exception& e) {
        exitStatus = 0;
        details += std::string(e.what()) + "\n";
    } catch (...) {
        exitStatus = 0;
        details += "Unknown exception cleaning up\n";
    }
}

void ComponentMain::AppendStatusText()
{
    // The path is read before the status text, so the failure message can still name the log.
    std::string path;
    try {
        if (ComponentLogger::EngineeringLog* file = engineeringLogFile()) {
            path = file->getPath();
        }
        details += statusMap.text(exitStatus) + "\n";
    } catch (...) {
        // The run's outcome stands: only its log could not be reached.
        details += "When cleaning: Error when writing to log at " + path + "\n";
        details += statusMap.text(exitStatus) + "\n";
    }
}

void ComponentMain::DeleteEngineeringLog()
{
    try {
        ComponentLogger::EngineeringLog* file = engineeringLogFile();
        if (file == nullptr) {
            return;
        }
        const std::string path = file->getPath();
        if (path.empty() || !FileManager::fileExists(path)) {
            return;
        }
        // The logger lets go of the file before deletion by reopening with an empty path.
        file->openFile("", false);
        if (ComponentLogger::deleteFile(path)) {
            logger.print(ComponentLogger::maskHost, "Deleting engineering log file on successful completion\n");
        } else {
            std::fprintf(stderr, "Failed to delete engineering log file at %s\n", file->getPath().c_str());
        }
    } catch (const std::exception& e) {
        // The run's outcome stands: only its log could not be tidied.
        details += "Error when cleaning: " + std::string(e.what()) + "\n";
    } catch (...) {
        details += "Error when cleaning\n";
    }
}

int ComponentMain::Install(DWORD, void*, WCHAR* text, DWORD size, const WCHAR*)
{
    // The status is computed once. details are converted and copied again on each call.
    if (!installRan) {
        hostStatus = RunAndSummarize();
        installRan = true;
    }
    Ostrel::copyToHostBuffer(widenText(Ostrel::toHostLineEnds(details)), text, size);
    return hostStatus;
}

int ComponentMain::GetCandidateText(WCHAR* buffer, DWORD size)
{
    try {
        const size_t copied = Ostrel::copyToHostBuffer(widenText(installer.candidateText()), buffer, size);
        // Success means at least one character reached the host's buffer.
        return copied > 0 ? 1 : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

int ComponentMain::GetInstallStatus(InstallStatus* status, DWORD, const WCHAR*)
{
    if (status == nullptr) {
        return 0;
    }
    try {
        DWORD state = 8;
        // Installer states 1, 2 and 3 map to 2, 1 and 3. State 0 maps to 6, or to 8 when the exit
        // status is nonzero. Any other state stays 8. Each call with state 0 adds its message to
        // details again.
        switch (installer.installerState()) {
        case 1:
            state = 2;
            break;
        case 2:
            state = 1;
            break;
        case 3:
            state = 3;
            break;
        case 0:
            details += "No supported devices to flash\n";
            state = exitStatus != 0 ? 8 : 6;
            break;
        default:
            break;
        }
        status->state = state;
        logger.print(ComponentLogger::maskHostLogAndConsole, "Setting Install State: %d\n", static_cast<int>(state));
        return 1;
    } catch (const std::exception&) {
        return 0;
    }
}

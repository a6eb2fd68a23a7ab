#pragma once

#include <cstdint>
#include <string>

#include "Source/basecomp/BaseComponent.h"
#include "os_common/installer/Installer.h"
#include "os_common/installer/KestrumStatus.h"
#include "os_common/logging/ComponentLogger.h"
#include "platform/types.h"

// The single component object: runs the installer's start-up while the
// library loads, the update on Install, and maps every outcome to one of the
// host's four statuses. No exception leaves its host-facing operations.
class ComponentMain : public CBaseComponent {
public:
    ComponentMain();
    ~ComponentMain() override;

    // The update: runs RunAndSummarize once and copies the details into the
    // host's buffer; a later call answers the first call's status and details.
    int Install(DWORD, void*, WCHAR* text, DWORD size, const WCHAR* language) override;
    int GetCandidateText(WCHAR* buffer, DWORD size) override;
    int GetInstallStatus(InstallStatus* status, DWORD size, const WCHAR* language) override;

    // Start-up from the command-line arguments; answers whether it completed.
    virtual bool InitFromCommandLine(int argc, char** argv);

    int RunAndSummarize();
    void RunInstaller();
    void CleanUpRun();
    void AppendStatusText();
    void DeleteEngineeringLog();

    std::string GetDetails() const { return details; }
    int32_t GetExitStatus() const { return exitStatus; }
    bool IsInitialized() const { return initialized; }
    ComponentLogger& Logger() { return logger; }
    Ostrel::Installer& GetInstaller() { return installer; }

private:
    void registerStatusMappings();
    // A failure that is no installer exit ends the run with status 106 and
    // its text for the host.
    void keepUnexpectedFailure(const char* text);
    void openEngineeringLog();
    ComponentLogger::EngineeringLog* engineeringLogFile();
    bool retainEngineeringLog() const;

    bool initialized;
    Ostrel::Installer installer;
    int32_t exitStatus;
    std::string details;
    Ostrel::KestrumStatus statusMap;
    ComponentLogger logger;
    bool installRan = false;
    int hostStatus = 0;
};

// The single component object, created on first use.
ComponentMain* getComponentMain();
// Deletes the component object (library unload).
void deleteComponentMain();

// Shared empty wide string, created on first use.
const WCHAR* getEmptyWideString();

// Receives every text the logger writes for the host and puts it into the
// component log as one plain entry.
void componentLogCallback(const std::u16string& text);

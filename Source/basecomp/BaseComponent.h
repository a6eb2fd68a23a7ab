#pragma once

#include <cstdint>

#include "Source/basecomp/CmpLog.h"
#include "platform/types.h"

// The host's install-state record (property 5): a state and 1024 UTF-16
// characters, at least 2052 bytes.
struct InstallStatus {
    DWORD state;
    WCHAR text[1024];
};

// Base of the component object: answers the host's property queries and owns
// the component log.
class CBaseComponent {
public:
    CBaseComponent();
    virtual ~CBaseComponent();

    CBaseComponent(const CBaseComponent&) = delete;
    CBaseComponent& operator=(const CBaseComponent&) = delete;

    // Reads the legacy switches of the process command line and opens the
    // component log; 1 on success.
    virtual int Initialise();
    virtual void Cleanup();

    virtual int Install(DWORD, void*, WCHAR* message, DWORD length, const WCHAR* language) = 0;

    // Identifiers 1 to 8; 1 answered, 0 not.
    virtual int GetProperty(DWORD id, void* buffer, DWORD length, const WCHAR* language);
    virtual int GetName(WCHAR* buffer, DWORD length, const WCHAR* language);
    virtual int GetDescription(WCHAR* buffer, DWORD length, const WCHAR* language);
    virtual int GetCandidateText(WCHAR* buffer, DWORD length) = 0;
    virtual int GetVersion(WCHAR* buffer, DWORD length);
    virtual int GetInstallStatus(InstallStatus* status, DWORD size, const WCHAR* language) = 0;
    virtual DWORD GetPropertyValue6();
    virtual DWORD GetPropertyValue7();
    virtual DWORD GetPropertyValue8();

    CCmpLog* GetLog() const { return log_; }
    bool NoOverwrite() const { return noOverwrite_ != 0; }

private:
    int32_t noOverwrite_ = 0;
    int32_t silentCapable_ = 1;
    int32_t ownsLog_ = 1;
    CCmpLog* log_;
};

#pragma once

#include "Source/basecomp/ServiceManager.h"
#include "Source/basecomp/Str.h"
#include "platform/services.h"
#include "platform/types.h"

// One named service on a machine: created, started, stopped and deleted
// through its machine's service control manager, and its registry keys
// tested. Every operation answers non-zero for success and 0 for failure.
class CServiceControl {
public:
    CServiceControl();
    explicit CServiceControl(const WCHAR* service);
    // The name is kept only when the machine's manager opens.
    CServiceControl(const WCHAR* machine, const WCHAR* service);
    ~CServiceControl();

    CServiceControl(const CServiceControl&) = delete;
    CServiceControl& operator=(const CServiceControl&) = delete;

    int Open();
    int Close();
    int IsRunning();
    // Waits up to 600 polls 100 ms apart for the running or stopped state;
    // the answer is the start or stop call's.
    int Start();
    int Stop();
    int SendControl(DWORD control, SERVICE_STATUS* status);
    int Create(const WCHAR* displayName, const WCHAR* binaryPath, DWORD serviceType, DWORD startType,
               const WCHAR* loadOrderGroup, const WCHAR* dependencies);
    // Without force a running service is only disabled.
    int Delete(int force);

    int ServiceKeyExists();
    int LegacyEnumKeyExists();
    int LegacyDeviceKeyExists();
    int RootDeviceKeyExists();
    int HasEnumeratedDevices();
    int SetStartType(DWORD startType);
    int Disable();
    int IsDisabled();
    int IsMarkedForDeletion();
    // Removes the service's legacy root device "Root\LEGACY_<name>\0000",
    // opened in a set of the named setup class: the removal's answer.
    int RemoveLegacyDevice(const WCHAR* setupClass);

    const WCHAR* Name() const { return name_.Text(); }

private:
    // Polls the status, at most 600 times, until it shows the state.
    void waitForState(DWORD state);
    // The service key "System\CurrentControlSet\Services\<name>".
    CStr serviceKey() const;
    // A key of the service's machine (or the local one) opened for reading
    // exists.
    int keyExists(const WCHAR* machine, const CStr& path) const;

    CStr name_;
    SC_HANDLE service_ = nullptr;
    CServiceManager manager_;
    SC_HANDLE managerHandle_ = nullptr;
    CStr machine_;
};

#pragma once

#include "Source/basecomp/Str.h"
#include "platform/services.h"
#include "platform/types.h"

// A connection to the service control manager of a machine (empty name: the
// local machine), holding the lock on its service database between Lock and
// Unlock. The last error is recorded after every open, close, lock and
// unlock.
class CServiceManager {
public:
    explicit CServiceManager(const WCHAR* machine = nullptr);
    ~CServiceManager();

    CServiceManager(const CServiceManager&) = delete;
    CServiceManager& operator=(const CServiceManager&) = delete;

    void SetMachine(const WCHAR* machine) { machine_ = machine; }
    const WCHAR* Machine() const { return machine_.Text(); }
    // 1 when a manager handle is held (opened now or before).
    int Open();
    // Locks the service database, retrying 60 times a second apart while
    // another holder has it locked.
    int Lock();
    int Unlock();
    int Close();
    SC_HANDLE Handle() const { return handle_; }
    DWORD LastError() const { return lastError_; }

private:
    SC_HANDLE handle_ = nullptr;
    SC_LOCK lock_ = nullptr;
    CStr machine_;
    DWORD lastError_ = 0;
};

// 0 once the local service database is not locked; 1 when it is still
// locked after 100 checks 5 s apart.
int WaitForServiceDatabaseUnlock();

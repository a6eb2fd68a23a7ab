/*
 * Keeps a service control manager handle and the database lock, and waits while others hold that
 * lock. Open connects once and keeps the handle; Lock needs that handle and retries while the
 * database is locked elsewhere; Close unlocks before it closes. WaitForServiceDatabaseUnlock works
 * apart from any object, polling the local manager through databaseLocked.
 */
#include "Source/basecomp/ServiceManager.h"

#include <vector>

#include "platform/clock.h"
#include "platform/error.h"

namespace {

constexpr int kLockRetries = 60;
constexpr DWORD kLockRetryMilliseconds = 1000;
constexpr int kUnlockChecks = 100;
constexpr DWORD kUnlockCheckMilliseconds = 5000;
constexpr DWORD kLockStatusSlack = 24;

// Whether the database is locked; false also when the status does not read.
bool databaseLocked(SC_HANDLE manager) {
    // The first query, with no buffer, only reports the size needed.
    DWORD needed = 0;
    QueryServiceLockStatusW(manager, nullptr, 0, &needed);
    for (;;) {
        // The buffer is the reported need plus slack, and it is tried again as long as it is too
        // small.
        std::vector<BYTE> buffer(needed + kLockStatusSlack, 0);
        auto* status = reinterpret_cast<QUERY_SERVICE_LOCK_STATUSW*>(buffer.data());
        if (QueryServiceLockStatusW(manager, status, static_cast<DWORD>(buffer.size()), &needed)) {
            return status->fIsLocked != 0;
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            return false;
        }
    }
}

} // namespace

CServiceManager::CServiceManager(const WCHAR* machine) : machine_(machine) {}

CServiceManager::~CServiceManager() {
    Close();
}

int CServiceManager::Open() {
    if (handle_ == nullptr) {
        handle_ = OpenSCManagerW(machine_.Length() == 0 ? nullptr : machine_.Text(), nullptr, SC_MANAGER_ALL_ACCESS);
        lastError_ = GetLastError();
    }
    return handle_ != nullptr ? 1 : 0;
}

int CServiceManager::Lock() {
    if (handle_ == nullptr) {
        return 0;
    }
    lock_ = LockServiceDatabase(handle_);
    lastError_ = GetLastError();
    // Any error besides ERROR_SERVICE_DATABASE_LOCKED ends the retries at once with 0. The first
    // attempt does not count as a retry, so up to 61 attempts are made.
    for (int retry = 0; lock_ == nullptr && retry < kLockRetries; ++retry) {
        if (lastError_ != ERROR_SERVICE_DATABASE_LOCKED) {
            return 0;
        }
        Sleep(kLockRetryMilliseconds);
        lock_ = LockServiceDatabase(handle_);
        lastError_ = GetLastError();
    }
    return lock_ != nullptr ? 1 : 0;
}

int CServiceManager::Unlock() {
    if (lock_ == nullptr) {
        return 0;
    }
    const BOOL unlocked = UnlockServiceDatabase(lock_);
    lastError_ = GetLastError();
    if (unlocked) {
        // A failed unlock keeps lock_, so a later Unlock or Close tries again.
        lock_ = nullptr;
    }
    return unlocked ? 1 : 0;
}

int CServiceManager::Close() {
    // The lock is released before the handle it was taken through is closed.
    Unlock();
    if (handle_ != nullptr) {
        if (CloseServiceHandle(handle_)) {
            handle_ = nullptr;
        }
        lastError_ = GetLastError();
    }
    return 1;
}

int WaitForServiceDatabaseUnlock() {
    for (int check = 0; check < kUnlockChecks; ++check) {
        const SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_QUERY_LOCK_STATUS);
        // A manager that does not open, or a status that does not read, counts as unlocked and
        // ends the wait with 0.
        const bool locked = manager != nullptr && databaseLocked(manager);
        if (manager != nullptr) {
            CloseServiceHandle(manager);
        }
        if (!locked) {
            return 0;
        }
        Sleep(kUnlockCheckMilliseconds);
    }
    // Reached only when every check found the lock held, after roughly 500 seconds.
    return 1;
}

/*
 * Wraps DeviceIoControl in a loop that retries only ERROR_BUSY, sleeping between attempts, and
 * reports the last error through lowLevelStatus.
 */
#include "velk/system/DeviceControl.h"

#include "platform/clock.h"
#include "platform/error.h"
#include "platform/io_control.h"

namespace Core::SysMod {

namespace {

constexpr DWORD BusyRetryDelayMs = 1000;

}  // namespace

bool DeviceControl(HANDLE handle, DWORD controlCode, void* input, DWORD inputSize, void* output, DWORD outputSize,
                   DWORD* bytesReturned, uint32_t& lowLevelStatus, int tries)
{
    for (int attempt = 1;; ++attempt) {
        // The status is reset on every attempt, so a success after a busy retry reports 0.
        lowLevelStatus = 0;
        if (DeviceIoControl(handle, controlCode, input, inputSize, output, outputSize, bytesReturned, nullptr) == 1) {
            return true;
        }
        lowLevelStatus = GetLastError();
        // With tries of 5, a driver that is busy every time is called five times with four
        // one-second waits; tries of 0 or 1 both make one call.
        if (lowLevelStatus != ERROR_BUSY || attempt >= tries) {
            return false;
        }
        Sleep(BusyRetryDelayMs);
    }
}

}  // namespace Core::SysMod

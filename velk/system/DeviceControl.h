#pragma once
// The one way the system layer talks to a storage driver: DeviceIoControl
// with a retry of busy drivers. Every transport reports a low-level status:
// 0 after a request that succeeded, else the operating-system error of the
// last attempt (or the error of a node that could not be opened).

#include "platform/types.h"

#include <cstdint>

namespace Core::SysMod {

// Tries of every request: a busy driver is asked again up to four times.
constexpr int DeviceControlTries = 5;

// Sends the request with no overlapped structure. ERROR_BUSY is retried, one
// second apart on the clock, until `tries` calls were made; any other error
// ends at once. lowLevelStatus is 0 on success, else the last call's error.
bool DeviceControl(HANDLE handle, DWORD controlCode, void* input, DWORD inputSize, void* output, DWORD outputSize,
                   DWORD* bytesReturned, uint32_t& lowLevelStatus, int tries);

}  // namespace Core::SysMod

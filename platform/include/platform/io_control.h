// DeviceIoControl on the simulated machine's device objects (see
// platform/storage_ioctl.h for the records it carries).
//
// Only handles of device objects ("\\.\PhysicalDrive0", "\\.\Scsi0:", …) take
// it; a file's handle fails with ERROR_INVALID_FUNCTION. Success returns 1
// and sets *bytesReturned. On a killed thread it fails with
// ERROR_OPERATION_ABORTED without reaching the device.
#pragma once

#include "platform/file.h"
#include "platform/types.h"

BOOL DeviceIoControl(HANDLE device, DWORD ioControlCode, LPVOID inBuffer, DWORD inBufferSize, LPVOID outBuffer,
                     DWORD outBufferSize, DWORD* bytesReturned, LPOVERLAPPED overlapped);

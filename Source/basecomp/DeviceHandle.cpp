/*
 * Wraps one device handle. Open closes any earlier handle before opening, and Close resets the
 * handle to none, so a second Close and the destructor after it do nothing more. Both control
 * calls lock the caller's buffers in memory around one synchronous request and unlock them
 * afterwards.
 */
#include "Source/basecomp/DeviceHandle.h"

#include "platform/file.h"
#include "platform/io_control.h"
#include "platform/memory_lock.h"
#include "platform/sync.h"

CDeviceHandle::~CDeviceHandle()
{
    Close();
}

void CDeviceHandle::Open(const WCHAR* path)
{
    Close();
    handle_ = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, 0, nullptr);
}

bool CDeviceHandle::IsValid() const
{
    return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE;
}

BOOL CDeviceHandle::Control(DWORD code, void* output, DWORD outputSize, void* input, DWORD inputSize)
{
    // The byte count is read into a local and dropped.
    DWORD returned = 0;
    return ControlWithCount(code, output, outputSize, input, inputSize, &returned);
}

BOOL CDeviceHandle::ControlWithCount(DWORD code, void* output, DWORD outputSize, void* input, DWORD inputSize,
                                     DWORD* returned)
{
    // When input and output are one buffer, it is locked and unlocked only once.
    const bool separateInput = input != output;
    VirtualLock(output, outputSize);
    if (separateInput) {
        VirtualLock(input, inputSize);
    }
    DWORD count = 0;
    const BOOL result = DeviceIoControl(handle_, code, input, inputSize, output, outputSize, &count, nullptr);
    if (returned != nullptr) {
        *returned = count;
    }
    VirtualUnlock(output, outputSize);
    if (separateInput) {
        VirtualUnlock(input, inputSize);
    }
    return result;
}

void CDeviceHandle::Close()
{
    if (IsValid()) {
        CloseHandle(handle_);
    }
    // Reset even from the invalid value, so IsValid is false after any Close.
    handle_ = nullptr;
}

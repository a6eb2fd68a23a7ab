#pragma once

#include "platform/types.h"

// A device object opened by its path for reading and writing, to which
// device I/O control requests are sent with their buffers locked in memory.
class CDeviceHandle {
public:
    CDeviceHandle() = default;
    ~CDeviceHandle();

    CDeviceHandle(const CDeviceHandle&) = delete;
    CDeviceHandle& operator=(const CDeviceHandle&) = delete;

    // Opens an existing device object, sharing reading and writing; a failure
    // leaves the invalid handle (see IsValid). An earlier handle is closed.
    void Open(const WCHAR* path);
    // An open handle: neither none nor the invalid value.
    bool IsValid() const;
    HANDLE Handle() const { return handle_; }
    // Sends the control code synchronously; the result is the send's.
    BOOL Control(DWORD code, void* output, DWORD outputSize, void* input, DWORD inputSize);
    // The same, also giving the number of bytes the device returned.
    BOOL ControlWithCount(DWORD code, void* output, DWORD outputSize, void* input, DWORD inputSize,
                          DWORD* returned);
    void Close();

private:
    HANDLE handle_ = nullptr;
};

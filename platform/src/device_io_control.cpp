/*
 * Implements DeviceIoControl for handles of device objects. It checks the handle, the buffer
 * arguments and the handle's access against the control code. It then hands a copy of the input
 * and the output size to sim::deviceControl and copies the reply into the caller's output buffer.
 * ProcessMemory lets device code read and write caller addresses that appear inside records,
 * through the sim::CallerMemory interface.
 */
#include "platform/io_control.h"

#include <cstring>

#include "file_objects.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/thread.h"
#include "sim/device_control.h"

using plat::detail::DeviceObjectHandle;
using plat::detail::Object;
using plat::detail::ObjectRef;

namespace {

// The caller's memory as the stand-in reaches it: a record's pointer is
// dereferenced here and nowhere in the simulated devices.
class ProcessMemory : public sim::CallerMemory {
public:
    bool read(uint64_t address, size_t size, std::vector<uint8_t>& out) override {
        if (address == 0) {
            return false;
        }
        // Copies size bytes from the address, taken as a pointer into this process; only a zero
        // address is refused.
        const auto* from = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(address));
        out.assign(from, from + size);
        return true;
    }
    bool write(uint64_t address, const std::vector<uint8_t>& bytes) override {
        if (address == 0) {
            return false;
        }
        std::memcpy(reinterpret_cast<void*>(static_cast<uintptr_t>(address)), bytes.data(), bytes.size());
        return true;
    }
};

// Whether the handle's granted access covers what the control code asks
// (its bits 14 and 15: 1 read, 2 write, 3 both; 0 any access at all).
bool accessCovers(DWORD granted, DWORD ioControlCode) {
    // Example: a code with 0x4000 set needs read access, and one with 0xC000 needs both;
    // GENERIC_ALL counts as either.
    const DWORD required = (ioControlCode >> 14) & 0x3;
    const bool reads = (granted & (GENERIC_READ | GENERIC_ALL)) != 0;
    const bool writes = (granted & (GENERIC_WRITE | GENERIC_ALL)) != 0;
    return ((required & 0x1) == 0 || reads) && ((required & 0x2) == 0 || writes);
}

} // namespace

BOOL DeviceIoControl(HANDLE device, DWORD ioControlCode, LPVOID inBuffer, DWORD inBufferSize, LPVOID outBuffer,
                     DWORD outBufferSize, DWORD* bytesReturned, LPOVERLAPPED) {
    plat::detail::noteCall(__func__);
    // Cleared before any check, so early failures report zero bytes.
    if (bytesReturned != nullptr) {
        *bytesReturned = 0;
    }
    if (!plat::mayPerformIo()) {
        return FALSE;
    }
    ObjectRef ref(device, Object::Kind::DeviceObject);
    if (!ref) {
        // A file handle gives ERROR_INVALID_FUNCTION; any other handle gives ERROR_INVALID_HANDLE.
        ObjectRef file(device, Object::Kind::File);
        SetLastError(file ? ERROR_INVALID_FUNCTION : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // bytesReturned is required from here on. A null buffer with a nonzero size gives
    // ERROR_NOACCESS.
    if (bytesReturned == nullptr || (inBuffer == nullptr && inBufferSize > 0) ||
        (outBuffer == nullptr && outBufferSize > 0)) {
        SetLastError(bytesReturned == nullptr ? ERROR_INVALID_PARAMETER : ERROR_NOACCESS);
        return FALSE;
    }
    const auto* handle = ref.as<DeviceObjectHandle>();
    if (!accessCovers(handle->access, ioControlCode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    ProcessMemory memory;
    const auto* in = static_cast<const uint8_t*>(inBuffer);
    // The input bytes are copied into the request, so the device works on a copy of the caller's
    // buffer.
    sim::ControlRequest request{handle->object, ioControlCode,
                                std::vector<uint8_t>(in, in + inBufferSize), outBufferSize, memory};
    const sim::ControlReply reply = sim::deviceControl(request);
    // ERROR_MORE_DATA fails the call yet hands back what fitted.
    if (reply.error != 0 && reply.error != ERROR_MORE_DATA) {
        SetLastError(reply.error);
        return FALSE;
    }
    // reply.output must fit within outBufferSize, which the request carried, because it is copied
    // into outBuffer as it is.
    if (!reply.output.empty()) {
        std::memcpy(outBuffer, reply.output.data(), reply.output.size());
    }
    *bytesReturned = static_cast<DWORD>(reply.output.size());
    // Reached only for ERROR_MORE_DATA: the partial output and its length are already in place
    // when the call fails.
    if (reply.error != 0) {
        SetLastError(reply.error);
        return FALSE;
    }
    return 1;
}

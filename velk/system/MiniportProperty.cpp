/*
 * Asks whether an adapter's node supports a storage property. It opens the node path for reading
 * with shared access and sends an exists query through IOCTL_STORAGE_QUERY_PROPERTY. The handle is
 * closed when the function returns.
 */
#include "velk/system/MiniportProperty.h"

#include "velk/system/DeviceControl.h"

#include "platform/file.h"
#include "platform/storage_query.h"
#include "platform/sync.h"

namespace Core::SysMod {

namespace {

constexpr DWORD ReplySize = 512;

// Closes the handle on every way out.
struct ScopedHandle {
    HANDLE handle;
    ~ScopedHandle()
    {
        // A failed open leaves the invalid value, which must not be passed to CloseHandle.
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
};

}  // namespace

bool HasMiniportProperty(const DeviceAddress& fields, uint32_t propertyId)
{
    const ScopedHandle node{CreateFileA(fields[FieldNodePath].c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr)};
    if (node.handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    STORAGE_PROPERTY_QUERY query = {};
    query.PropertyId = propertyId;
    query.QueryType = PropertyExistsQuery;
    BYTE reply[ReplySize] = {};
    DWORD returned = 0;
    uint32_t lowLevelStatus = 0;
    // The answer is only whether the device control call succeeded. The reply bytes, the returned
    // count and the low-level status are not inspected.
    return DeviceControl(node.handle, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, reply, sizeof reply,
                         &returned, lowLevelStatus, DeviceControlTries);
}

}  // namespace Core::SysMod

/*
 * Asks the configuration manager for device interface paths, interface properties and
 * device-instance ids. Each request is a size call followed by a fill call, and UTF-16 results are
 * converted to UTF-8.
 */
#include "velk/system/DeviceInterfaceList.h"

#include "velk/system/WideText.h"

#include <algorithm>

namespace Core::SysMod {

bool ListDeviceInterfaces(const GUID& interfaceClass, std::vector<std::u16string>& paths)
{
    // The list is cleared first, so a caller whose request fails gets no paths.
    paths.clear();
    ULONG length = 0;
    if (CM_Get_Device_Interface_List_SizeW(&length, &interfaceClass, nullptr, CM_GET_DEVICE_INTERFACE_LIST_PRESENT) !=
        CR_SUCCESS) {
        return false;
    }
    std::u16string list(length, u'\0');
    // A zero length counts as failure. The buffer is sized from the first call, so an interface
    // that appears between the two calls makes the second call fail rather than overrun the
    // buffer.
    if (length == 0 || CM_Get_Device_Interface_ListW(&interfaceClass, nullptr, list.data(), length,
                                                     CM_GET_DEVICE_INTERFACE_LIST_PRESENT) != CR_SUCCESS) {
        return false;
    }
    // NUL-terminated paths ended by an empty one; never read past the buffer.
    std::size_t start = 0;
    while (start < list.size() && list[start] != u'\0') {
        // The min turns npos (no later NUL) into the buffer's end, so the loop still stops. For
        // example, "A\0B\0\0" gives "A" and "B" and stops at the empty string at index 4.
        const std::size_t end = std::min(list.find(u'\0', start), list.size());
        paths.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return true;
}

std::string GetInterfaceProperty(const std::u16string& path, const DEVPROPKEY& key)
{
    DEVPROPTYPE type = DEVPROP_TYPE_EMPTY;
    ULONG size = 0;
    // Only CR_BUFFER_SMALL with a nonzero size means there is a value to read.
    if (CM_Get_Device_Interface_PropertyW(path.c_str(), &key, &type, nullptr, &size, 0) != CR_BUFFER_SMALL ||
        size == 0) {
        return std::string();
    }
    std::vector<BYTE> buffer(size);
    if (CM_Get_Device_Interface_PropertyW(path.c_str(), &key, &type, buffer.data(), &size, 0) != CR_SUCCESS) {
        return std::string();
    }
    return WideBytesToUtf8(buffer.data(), std::min<std::size_t>(size, buffer.size()));
}

bool GetDeviceId(DEVINST node, std::string& id)
{
    ULONG length = 0;
    if (CM_Get_Device_ID_Size(&length, node, 0) != CR_SUCCESS) {
        return false;
    }
    // The reported length excludes the terminator, so one more unit is allocated and passed to the
    // fill call.
    std::u16string buffer(static_cast<std::size_t>(length) + 1, u'\0');
    if (CM_Get_Device_IDW(node, buffer.data(), length + 1, 0) != CR_SUCCESS) {
        return false;
    }
    id = WideToUtf8(buffer.data(), buffer.size());
    return true;
}

}  // namespace Core::SysMod

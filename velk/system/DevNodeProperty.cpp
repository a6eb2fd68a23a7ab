/*
 * Reads a device node property in two calls, one to learn its size and one to fill a buffer of
 * that size, and converts the wide bytes to UTF-8 text.
 */
#include "velk/system/DevNodeProperty.h"

#include "velk/system/WideText.h"

#include <algorithm>
#include <vector>

namespace Core::SysMod {

std::string GetDevNodeProperty(DEVINST node, const DEVPROPKEY& key)
{
    DEVPROPTYPE type = DEVPROP_TYPE_EMPTY;
    ULONG size = 0;
    // The sizing call must answer CR_BUFFER_SMALL with a nonzero size; any other answer, success
    // included, means there is no value to read.
    if (CM_Get_DevNode_PropertyW(node, &key, &type, nullptr, &size, 0) != CR_BUFFER_SMALL || size == 0) {
        return std::string();
    }
    std::vector<BYTE> buffer(size);
    if (CM_Get_DevNode_PropertyW(node, &key, &type, buffer.data(), &size, 0) != CR_SUCCESS) {
        return std::string();
    }
    // The size written by the second call may differ from the first; the min keeps the conversion
    // inside the buffer.
    return WideBytesToUtf8(buffer.data(), std::min<std::size_t>(size, buffer.size()));
}

}  // namespace Core::SysMod

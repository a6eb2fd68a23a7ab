/*
 * Opens and closes the operating-system handle held in a NodeHandle. Both open entries first reset
 * the node, which closes any handle it still holds and clears its error, device number and
 * protocol text. They then share one open routine, which splits off a ":CSMIDEVID:" suffix before
 * the path goes to CreateFileA.
 */
#include "velk/system/NodeHandle.h"

#include "velk/core/Conversions.h"
#include "velk/core/DebugLog.h"

#include "platform/error.h"
#include "platform/file.h"
#include "platform/sync.h"

namespace Core::SysMod {

namespace {

const std::string CSMIDeviceMarker = ":CSMIDEVID:";
constexpr int NodeOpenErrorMask = 0x10F0;

// Opens the path, or the part before a ":CSMIDEVID:" marker, keeping the
// number after the marker.
void open(std::string path, bool readOnly, DWORD attributes, NodeHandle& node)
{
    // Example: "path:CSMIDEVID:3" opens "path" and keeps 3 in csmiDeviceNumber. Without the marker
    // the number stays -1 from the reset.
    const std::size_t marker = path.find(CSMIDeviceMarker);
    if (marker != std::string::npos) {
        node.csmiDeviceNumber = Common::StringToInt32(path.substr(marker + CSMIDeviceMarker.size()));
        path.erase(marker);
    }
    const DWORD access = readOnly ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    node.handle = CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              attributes, nullptr);
    if (node.handle == INVALID_HANDLE_VALUE) {
        // lastError is set only here, so after a successful open it keeps the 0 the reset gave it.
        node.lastError = GetLastError();
        Common::DebugLogMasked(NodeOpenErrorMask, "Error opening node (%s). Code: 0x%08X", path.c_str(),
                               node.lastError);
    }
}

void reset(NodeHandle& node)
{
    CloseNode(node);
    node.lastError = 0;
    node.csmiDeviceNumber = -1;
}

}  // namespace

NodeHandle::~NodeHandle()
{
    CloseNode(*this);
}

void OpenNode(const DeviceAddress& fields, bool readOnly, NodeHandle& node)
{
    reset(node);
    node.protocol = fields[FieldProtocol];
    open(fields[FieldNodePath], readOnly, 0, node);
}

void OpenNodeByPath(const std::string& path, bool readOnly, NodeHandle& node)
{
    reset(node);
    open(path, readOnly, FILE_ATTRIBUTE_NORMAL, node);
}

void CloseNode(NodeHandle& node)
{
    // The handle goes back to invalid, so a second close, or the destructor after an explicit
    // close, does nothing.
    if (node.handle != INVALID_HANDLE_VALUE) {
        CloseHandle(node.handle);
        node.handle = INVALID_HANDLE_VALUE;
    }
    // The protocol text is cleared here, so the reset leaves it empty for OpenNodeByPath.
    node.protocol.clear();
}

bool IsNodeOpen(const NodeHandle& node)
{
    return node.handle != INVALID_HANDLE_VALUE;
}

}  // namespace Core::SysMod

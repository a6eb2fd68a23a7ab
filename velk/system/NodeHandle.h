#pragma once
// The open operating-system handle of a device address's node. A transport
// opens the node for one request and closes it on every path; no handle is
// kept between requests. The destructor closes a node still open.

#include "velk/system/DeviceAddress.h"

#include "platform/types.h"

#include <cstdint>
#include <string>

namespace Core::SysMod {

struct NodeHandle {
    uint32_t lastError = 0;                // the error of a failed open
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::string protocol;                  // field 20 of the address opened; empty for a plain path
    int32_t csmiDeviceNumber = -1;         // from a ":CSMIDEVID:" suffix of the node path

    NodeHandle() = default;
    NodeHandle(const NodeHandle&) = delete;
    NodeHandle& operator=(const NodeHandle&) = delete;
    ~NodeHandle();
};

// Opens the node path (field 4) of an address, shared for reading and
// writing, for reading alone when readOnly is set. A path ending in
// ":CSMIDEVID:" and a number opens the path before the marker and keeps the
// number. A failed open leaves the handle invalid and its error in lastError,
// and is written to the debug log. A node still open is closed first.
void OpenNode(const DeviceAddress& fields, bool readOnly, NodeHandle& node);
// The same for a path of the caller's; the protocol text stays empty.
void OpenNodeByPath(const std::string& path, bool readOnly, NodeHandle& node);
// Closes an open node; closing twice does nothing.
void CloseNode(NodeHandle& node);
bool IsNodeOpen(const NodeHandle& node);

}  // namespace Core::SysMod

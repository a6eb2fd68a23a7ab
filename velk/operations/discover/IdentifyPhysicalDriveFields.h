#pragma once
// Where the controller's identify-physical-drive reply (2560 bytes) keeps
// the facts that every kind of device behind the controller reports the same
// way: its identity texts, its connector, its world-wide id and its paths.

#include <cstddef>

namespace Operations::IdentifyPhysicalDriveFields {

constexpr std::size_t kVendorId = 12;
constexpr std::size_t kVendorIdWidth = 8;
constexpr std::size_t kProductId = 20;
constexpr std::size_t kProductIdWidth = 16;
// An expander reports its product id here instead, in as many characters.
constexpr std::size_t kExpanderProductId = 52;
constexpr std::size_t kFirmwareRevision = 92;
constexpr std::size_t kFirmwareRevisionWidth = 8;
constexpr std::size_t kConnector = 112;
// The box number (0 and 255 name none) and the bay.
constexpr std::size_t kBox = 114;
constexpr std::size_t kBay = 115;
constexpr std::size_t kWwid = 142;
constexpr std::size_t kWwidWidth = 8;
// The box index of the box that holds the device (255: the controller).
constexpr std::size_t kBoxIndex = 1220;
// A bit per path present (path i, bit i), a bit per failed path, then the
// number of the active path.
constexpr std::size_t kPresentPaths = 1736;
constexpr std::size_t kFailedPaths = 1737;
constexpr std::size_t kActivePath = 1738;
// Of path i: the 2-character connector at kPathConnectors + 2 * i, the box
// number at kPathBoxes + i and the 8-character long connector name at
// kPathLongNames + 8 * i.
constexpr std::size_t kPathConnectors = 1739;
constexpr std::size_t kPathConnectorWidth = 2;
constexpr std::size_t kPathBoxes = 1755;
constexpr std::size_t kPathLongNames = 1951;
constexpr std::size_t kLongNameWidth = 8;
// The mode of the drive's ports (0 RAID, 1 HBA, 2 mixed), the connection
// numbers of its four connectors (255: none) and the 8-character connector
// name of the box that holds it.
constexpr std::size_t kPortMode = 1946;
constexpr std::size_t kConnectorPhys = 1947;
constexpr std::size_t kConnectorPhyCount = 4;
constexpr std::size_t kLongBoxConnector = 2543;

}  // namespace Operations::IdentifyPhysicalDriveFields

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
constexpr std::size_t kFirmwareRevision = 92;
constexpr std::size_t kFirmwareRevisionWidth = 8;
constexpr std::size_t kConnector = 112;
constexpr std::size_t kWwid = 142;
constexpr std::size_t kWwidWidth = 8;
// A bit per path present (path i, bit i), then the number of the active path.
constexpr std::size_t kPresentPaths = 1736;
constexpr std::size_t kActivePath = 1738;
// The 2-character connector of path i at kPathConnectors + 2 * i.
constexpr std::size_t kPathConnectors = 1739;
constexpr std::size_t kPathConnectorWidth = 2;

}  // namespace Operations::IdentifyPhysicalDriveFields

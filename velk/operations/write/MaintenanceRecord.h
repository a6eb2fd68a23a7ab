#pragma once
// A controller's maintenance record: the identify-LED control words and one
// byte per physical drive (bit 0: that drive's identification LED blinks).
// Read past the command read cache both ways, since a running blink changes
// it, and checked before any per-drive byte of it is read or written.

#include <cstddef>
#include <cstdint>

#include "velk/commands/ControllerRecords.h"
#include "velk/commands/DriveMapInstances.h"
#include "velk/core/OperationReturn.h"
#include "velk/system/BMICDevice.h"

namespace Operations {

using MaintenanceRecord = DriveMaps::MaintenanceReply;

namespace MaintenanceFields {
constexpr size_t kControlWord = 0;
constexpr size_t kElapsedWord = 4;
constexpr size_t kDirectArray = 8;
constexpr size_t kDirectArraySize = 256;
constexpr size_t kArrayOffset = 264;
constexpr size_t kArrayOffsetWidth = 2;
}  // namespace MaintenanceFields

// Reads the record into record; false, with the failure statuses on the
// result, when the controller did not answer it.
bool SenseMaintenanceRecord(BMICDevice& route, MaintenanceRecord& record, Core::OperationReturn& result);

// Whether every per-drive array of the record lies inside it for a
// controller of route's drive count: the direct one at 8, and the one at the
// offset held at 264 when that is not 0 (which it must not be beyond 128
// drives). When not, the result becomes ATTR_VALUE_STATUS_FAILURE.
bool CheckMaintenanceArrays(BMICDevice& route, const MaintenanceRecord& record, Core::OperationReturn& result);

// The 32-bit little-endian word at position (0 outside the record).
uint32_t MaintenanceWord(const MaintenanceRecord& record, size_t position);

}  // namespace Operations

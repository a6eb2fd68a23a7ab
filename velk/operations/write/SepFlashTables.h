#pragma once
// The enclosure-processor flash's two process-wide tables by product id: the
// flash parameters of each product, and the lowest firmware revision it
// flashes over. Both are empty when the library loads; the first look-up
// fills each (once, whichever thread comes first), after which they are
// only read.
//
// A processor's flash product id is its product id taken to its enclosure
// family (NormalizeEnclosureProductId); while the any-processor flash is on
// (the capability mask's ANY_SEP_FLASH switch) a product the parameter table
// does not know is flashed under the table's generic row instead.

#include <cstdint>
#include <string>

#include "velk/core/Map.h"
#include "velk/core/OperationReturn.h"
#include "velk/core/SharedPtr.h"

namespace Core {
class Device;
}

// How one product is flashed.
struct FlashProductInfo {
    // WRITE BUFFER mode 7, 14, or 0xEF: 14 followed by a mode-15 activation.
    uint8_t mode;
    // The WRITE BUFFER piece size of mode 14.
    uint32_t transferSize;
    // Milliseconds to wait after the activation before the rescan (mode 0xEF).
    uint32_t postResetDelay;
    // Non-zero: a download that ended in ATTR_VALUE_STATUS_DEVICE_FLASH_ERROR
    // is activated too.
    uint8_t resetAfterFlashError;
    // Above 1: the targets are sorted before they are flashed.
    uint8_t ordering;

    // Whether a flash that ended in `result` is followed by the activation:
    // only in mode 0xEF; after a success; after device flash errors when the
    // product allows it (every entry of a result list must be one; an empty
    // list counts as all).
    bool ShouldReset(Core::OperationReturn result) const;
};

extern Common::map<std::string, float> SepMinimumRevisionMap;
extern Common::map<std::string, FlashProductInfo*> SepFlashProductMap;

// Fill the tables with their rows when they are empty.
void BuildFlashProductTable();
void BuildMinimumRevisionTable();

// The device's flash product id (see above).
std::string GetFlashProductId(Common::shared_ptr<Core::Device> device);
// The parameter table has a row for the device's flash product id.
bool IsSEPFlashable(Common::shared_ptr<Core::Device> device);
// The device's ATTR_NAME_FIRMWARE_REVISION (as a leading decimal number, 0
// when absent) reaches its product's minimum; a product without a minimum,
// or with a minimum of 0, always does.
bool IsSEPAtMinimumRevision(Common::shared_ptr<Core::Device> device);
// Flashable, at its minimum revision, and flashed in mode 0xEF: a processor
// that a mode-15 activation resets.
bool IsModeEFSEP(Common::shared_ptr<Core::Device> device);
// Copies the row of the device's flash product id over `record`; leaves it
// as it is when the table has no row for it.
void LookupFlashProductInfo(Common::shared_ptr<Core::Device> device, FlashProductInfo& record);

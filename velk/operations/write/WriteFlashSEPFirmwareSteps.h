#pragma once
// Steps the enclosure-processor flash's visits share: its choice arguments,
// the checks of its image and delay, the pause and resume of a controller's
// background activity, and the flash object built for one processor.

#include <cstdint>
#include <memory>

#include "velk/core/DeviceOperation.h"
#include "velk/core/OperationReturn.h"
#include "velk/core/SharedPtr.h"
#include "velk/operations/write/ImageArgumentGuards.h"
#include "velk/operations/write/MemoryImage.h"
#include "velk/operations/write/SEPFlashThreadable.h"
#include "velk/operations/write/SepFlashTables.h"

class BMICDevice;

namespace Operations {

// A flag argument: true when it is absent or holds its true value.
bool ChoiceArgument(Core::DeviceOperation& operation, const char* name);

// What one WRITE BUFFER download carries: 1 byte up to what the command's
// 24-bit offset and length fields reach.
ImageBounds ProcessorImageBounds();

// An ATTR_NAME_RESCAN_DELAY of seconds below 0, or of more milliseconds
// than the clock's 32-bit sleep takes, is refused as
// ATTR_VALUE_STATUS_ARGUMENT_INVALID naming it.
void CheckRescanDelay(Core::DeviceOperation& operation, Core::OperationReturn& result);
// The checked ATTR_NAME_RESCAN_DELAY in milliseconds.
uint32_t RescanDelayMs(Core::DeviceOperation& operation);

// The controller's background activity, and with hotPlug its hot-plug
// events, held or let go again; the outcome is not examined. A resume takes
// the selector of its pause, so hot-plug events paused with the activity are
// resumed with it.
void PauseBackgroundActivity(BMICDevice& device, bool hotPlug);
void ResumeBackgroundActivity(BMICDevice& device, bool hotPlug);

// The parameters of a product without a row: mode 0xEF in 4096-byte
// pieces, 20 ms after the reset, no reset after a flash error, sorted.
FlashProductInfo DefaultFlashProductInfo();

// The flash object of the processor's own product: its flash product id
// and the class of its product's mode, the piece size of its row for
// mode 14. Empty for a mode the flash does not know.
std::shared_ptr<SEPFlashThreadable> MakeFlash(const Common::shared_ptr<Core::Device>& sep, const MemoryImage& image,
                                              bool behindArrayController);

}  // namespace Operations

#pragma once
// One run of the enclosure-processor flash below a controller or adapter:
// the flash objects of the selected processors in target order, and the
// choices that hold for the whole run, taken from the first selected
// processor's product. The serial and the parallel run below drive the
// objects' steps; the operation's visits build the run.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "velk/core/OperationReturn.h"
#include "velk/operations/write/OperationReturnList.h"
#include "velk/operations/write/SEPFlashThreadable.h"
#include "velk/operations/write/SepFlashTables.h"

class SCSIDevice;

namespace Operations {

// The target product id of a run that selected no processor, and the
// product id argument that selects none.
inline constexpr const char* kUnknownProductId = "UNKNOWN";

struct SepFlashRun {
    // Shared with the threads of a parallel run: each thread keeps its
    // object until the object's body has returned.
    std::vector<std::shared_ptr<SEPFlashThreadable>> flashes;
    // The first selected processor's parameters, its post-reset delay
    // possibly replaced by the caller's.
    FlashProductInfo record{};
    // The first selected processor's flash product id.
    std::string targetProductId = kUnknownProductId;
    // Where the rescan after a reset is sent.
    SCSIDevice* rescanDevice = nullptr;
    bool reset = true;
    bool behindArrayController = true;
    bool skipRescan = false;
    // Processors flashed at once in the parallel run; 0: all of them.
    uint16_t batchSize = 0;
};

// Pause, download, and either reset, rescan and rediscovery or a resume,
// processor after processor. A failure suppresses the later resets unless
// the record's reset rule accepts it. True when every processor ended in
// success.
bool RunSerialFlash(SepFlashRun& run);

// The downloads in batches of run.batchSize threads, each batch waited for
// before the next starts; then the failures are published on the result
// and, where the record's reset rule accepts that result, every processor
// is reset, resumed and, behind an array controller, rediscovered. Without
// that reset the processors the download left paused are resumed.
void RunParallelFlash(SepFlashRun& run, Core::OperationReturn& result);

// A product whose processors reset slowly: a longer settle before the reset
// and smaller parallel batches.
bool IsSlowResetProduct(const std::string& productId);

// Before the reset of a slowly resetting product: two seconds.
void SettleBeforeReset(const SepFlashRun& run);

// After the resets: the record's post-reset delay, then, unless the run
// skips it, a rescan of the bus.
void AwaitResetProcessors(const SepFlashRun& run);

// The results of the processors that did not end in success, in run order.
OperationReturnList CollectFailures(const SepFlashRun& run);

// Replaces the result by ATTR_VALUE_STATUS_OPERATION_RETURN_LIST carrying
// the failures as ATTR_NAME_OPERATION_RETURN_LIST.
void PublishFailures(const OperationReturnList& failures, Core::OperationReturn& result);

}  // namespace Operations

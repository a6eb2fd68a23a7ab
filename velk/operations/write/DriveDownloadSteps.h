#pragma once
// The steps a drive or tape firmware download shares: the mode codes, the
// commands of one mode sent through the device's SCSI route, and the closing
// log line and unique id.

#include <cstdint>
#include <functional>
#include <memory>

#include "velk/commands/ScsiCommand.h"
#include "velk/core/Device.h"
#include "velk/core/OperationReturn.h"
#include "velk/operations/write/MemoryImage.h"
#include "velk/system/SCSIDevice.h"

namespace Operations {

// A download that defers its activation, and the activation it waits for.
constexpr uint8_t kDeferredDownload = 14;
constexpr uint8_t kActivateDeferred = 15;
// This system's code for kDeferredDownload followed, when it succeeded, by
// kActivateDeferred.
constexpr uint8_t kDownloadAndActivate = 239;
// The piece length of a chunked download when the caller gives none.
constexpr int32_t kDefaultPieceLength = 0x8000;

// Makes the command of one step: its mode and the bytes it carries.
using DownloadCommandMaker =
    std::function<std::unique_ptr<ScsiCommand>(uint8_t mode, const unsigned char* bytes, uint32_t length)>;
// Called with each command right after it was sent, whatever its outcome.
using DownloadCommandSent = std::function<void(const ScsiCommand&)>;

// Sends a supported mode once each, no retry: its command over the whole
// image; for kDownloadAndActivate the kDeferredDownload command, then, only
// while the result is still a success, "Activating firmware <protocol>" to
// the flashing log and kActivateDeferred without data. A failure goes to the
// result.
void SendDownload(SCSIDevice& device, uint8_t mode, const MemoryImage& image, const char* protocol,
                  const DownloadCommandMaker& make, const DownloadCommandSent& sent, Core::OperationReturn& result);

// A mode the operation does not download with: the result becomes a fresh
// ATTR_VALUE_STATUS_ARGUMENT_INVALID.
void RefuseDownloadMode(Core::OperationReturn& result);

// "Flash succeeded" or "Flash failed" to the flashing log, then the device's
// ATTR_NAME_UNIQUE_ID on the result (nothing when it is empty).
void FinishDownload(Core::Device& device, Core::OperationReturn& result);

}  // namespace Operations

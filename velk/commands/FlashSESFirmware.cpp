/*
 * Validates an enclosure firmware mode and image, then sends it in one of three ways: as a single
 * request, as fixed-size chunks taken in turn under a lock shared across the process, or as pieces
 * cut at S-record boundaries. Every request goes through SendWithRetries, which repeats on UNIT
 * ATTENTION or TASK SET FULL and, on giving up, keeps the sense INFORMATION field for
 * GetSenseInformation.
 */
#include "velk/commands/FlashSESFirmware.h"

#include <cstring>

#include "platform/clock.h"
#include "velk/commands/FirmwareChunks.h"
#include "velk/commands/SRecordPieces.h"
#include "velk/core/DebugLog.h"
#include "velk/core/ProcessLocks.h"
#include "velk/core/ScopedMutexLock.h"
#include "velk/system/SCSIDevice.h"
#include "velk/system/ShortWrite.h"

namespace {

// Flag or'ed with mode 7 or 14 to mark an S-record text image; 0x107 and 0x10E are the only
// combined modes accepted below.
constexpr uint32_t kSRecordImage = 0x100;
constexpr uint32_t kPauseMilliseconds = 50;
constexpr unsigned kMostUnitAttentions = 10;
constexpr unsigned kMostQueueFulls = 12000;
// Sense key UNIT ATTENTION, taken from the low nibble of byte 2 of fixed-format sense.
constexpr uint8_t kUnitAttention = 6;
// SCSI status TASK SET FULL, compared with the request's status byte, not with the sense.
constexpr uint8_t kTaskSetFull = 0x28;

}  // namespace

FlashSESFirmware::FlashSESFirmware(uint32_t mode, const void* image, uint32_t length, uint32_t chunkSize,
                                   uint8_t bufferId)
    : SCSIWriteBuffer(mode, image, length, bufferId), mode(mode), image(static_cast<const uint8_t*>(image)),
      length(length), chunkSize(chunkSize), senseInformation(0)
{
    SetTimeout(FirmwareChunks::kDownloadTimeoutSeconds);
}

FlashSESFirmware::~FlashSESFirmware() = default;

bool FlashSESFirmware::Execute(SCSIDevice& device)
{
    const bool whole = mode == 5 || mode == 15;
    const bool chunked = mode == 1 || mode == 7 || mode == 14;
    const bool records = mode == (kSRecordImage | 7) || mode == (kSRecordImage | 14);
    if ((!whole && !chunked && !records) || length > FirmwareChunks::kMaxWriteBufferImage ||
        (image == nullptr && length != 0) || (chunked && (chunkSize == 0 || length == 0))) {
        return FirmwareChunks::Refuse(*this);
    }
    if (records) {
        return SendSRecordPieces(device);
    }
    if (chunked) {
        return SendChunks(device);
    }
    // The whole-image modes send without the chunk lock; only chunked modes take turns with other
    // enclosures.
    SetSegment(image, 0, length);
    return SendWithRetries(device);
}

// Each chunk goes under the process-wide chunk lock; a full chunk is followed
// by a pause outside it, so that enclosures flashed in parallel take turns.
bool FlashSESFirmware::SendChunks(SCSIDevice& device)
{
    return FirmwareChunks::SendInChunks(length, chunkSize, [&](uint32_t offset, uint32_t size, bool full) {
        SetSegment(image + offset, offset, size);
        bool sent;
        {
            Common::Synchronization::ScopedMutexLock<Common::Synchronization::ProcessMutex> guard(
                &Common::Synchronization::SesChunkMutex());
            sent = SendWithRetries(device);
        }
        // The lock is already released here, so another enclosure's chunk can go during the pause;
        // a short last chunk gets no pause.
        if (full) {
            Sleep(kPauseMilliseconds);
        }
        return sent;
    });
}

bool FlashSESFirmware::SendSRecordPieces(SCSIDevice& device)
{
    const SRecordPieces::Cut cut = SRecordPieces::CutImage(image, length);
    // Refused means nothing has been sent yet; Corrupt, checked only after the loop, means the
    // pieces before the damage went out and the flash still reports failure.
    if (cut.outcome == SRecordPieces::Outcome::Refused) {
        return FirmwareChunks::Refuse(*this);
    }
    for (const SRecordPieces::Piece& piece : cut.pieces) {
        SetSegment(image + piece.offset, piece.offset, piece.length);
        if (!SendWithRetries(device)) {
            return false;
        }
    }
    if (cut.outcome == SRecordPieces::Outcome::Corrupt) {
        return FirmwareChunks::Refuse(*this);
    }
    return true;
}

bool FlashSESFirmware::SendWithRetries(SCSIDevice& device)
{
    Interface::SysMod::Command::SCSIRequest& request = *GetRequest();
    unsigned unitAttentions = 0;
    unsigned queueFulls = 0;
    for (;;) {
        // A request that brings no sense back must not be judged by the last one's.
        if (request.pSense != nullptr) {
            std::memset(request.pSense, 0, request.u32SenseLength);
        }
        // Success needs all three: the transport delivered the request, the SCSI status is GOOD
        // (0), and the device took the whole segment.
        if (device.Execute(*this) && request.bScsiStatus == 0 && !Core::SysMod::IsShortWrite(request)) {
            return true;
        }
        // No sense, or fewer than three bytes of it, gives key 0, so only a TASK SET FULL status
        // can still cause a retry.
        const uint8_t senseKey = request.pSense != nullptr && request.u32SenseLength > 2 ? request.pSense[2] & 0x0F : 0;
        if (senseKey == kUnitAttention) {
            ++unitAttentions;
            Common::DebugLog("Unit Attention %u Retrying Command", unitAttentions);
        } else if (request.bScsiStatus == kTaskSetFull) {
            ++queueFulls;
            Common::DebugLog("Queue Full %u Retrying Command", queueFulls);
            Sleep(kPauseMilliseconds);
        } else {
            break;
        }
        // The two counts are kept apart: the eleventh UNIT ATTENTION or the 12001st TASK SET FULL
        // ends the loop, so up to 10 and 12000 retries are made.
        if (unitAttentions > kMostUnitAttentions || queueFulls > kMostQueueFulls) {
            break;
        }
    }
    // Bytes 3 to 6 of fixed sense, most significant first; with no sense or fewer than seven
    // bytes, senseInformation keeps whatever an earlier failed request left in it.
    if (request.pSense != nullptr && request.u32SenseLength >= 7) {
        const uint8_t* sense = request.pSense;
        senseInformation = static_cast<uint32_t>(sense[3]) << 24 | static_cast<uint32_t>(sense[4]) << 16 |
                           static_cast<uint32_t>(sense[5]) << 8 | sense[6];
    }
    return false;
}

// Deferred-update commands of the bridge: a drive's flash script written to
// its array controller in 32768-byte chunks, read back, marked with a status
// and its status sensed. Every command goes to the drive's controller parent
// and names the drive by its number. The pointer and size checks come before
// the bridge lock; the rest of each call holds it.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "os_common/generic/HexDump.h"
#include "os_common/generic/TextFunctions.h"
#include "os_common/hal/storageApiVelk/StorageApiVelk.h"
#include "os_common/hal/storageApiVelk/StorageApiVelkLogLines.h"
#include "os_common/threads/CommonLock.h"
#include "velk/commands/ControllerCommandTemplates.h"
#include "velk/commands/ControllerFlashTraits.h"

namespace hal {

namespace {

constexpr uint32_t kChunkBytes = 32768;
constexpr uint32_t kPaddingBytes = 512;
// Chunk count and chunk number each travel in one byte of the selector.
constexpr int64_t kMostChunks = 255;
// The read-back names the drive by its whole number, in the index-high byte
// 1 and the length override 1.
constexpr uint8_t kReadBackIndexHigh = 1;
constexpr uint32_t kReadBackOverride = 1;

const char* const kWriteDeferredUpdate = "hal::StorageApiVelk::BMIC_WriteDeferredUpdate";
const char* const kReadDeferredUpdate = "hal::StorageApiVelk::BMIC_ReadDeferredUpdate";
const char* const kSenseDeferredUpdateStatus = "hal::StorageApiVelk::BMIC_SenseDeferredUpdateStatus";

uint16_t driveNumberOf(const std::string& text)
{
    return static_cast<uint16_t>(stringToInt(text, 10));
}

// The selector of one chunk: the drive number's low byte, the chunk count
// and the chunk's number (from 1), each in a byte from the top.
uint32_t chunkSelector(uint16_t driveNumber, uint32_t count, uint32_t number)
{
    return PhysicalDriveSelector(driveNumber) | (count & 0xFF) << 16 | (number & 0xFF) << 8;
}

}  // namespace

bool StorageApiVelk::BMIC_WriteDeferredUpdate(const std::string& id, const uint8_t* buffer, int32_t size,
                                              HeartbeatInterface& heartbeat)
{
    if (buffer == nullptr) {
        logline::refusedArgument(__LINE__, __FILE__, kWriteDeferredUpdate, "buffer == 0");
        return false;
    }
    if (size <= 0) {
        logline::refusedArgument(__LINE__, __FILE__, kWriteDeferredUpdate, "size <= 0");
        return false;
    }
    const uint32_t chunks = (static_cast<uint32_t>(size) + kChunkBytes - 1) / kChunkBytes;
    if (chunks > kMostChunks) {
        logline::refusedArgument(__LINE__, __FILE__, kWriteDeferredUpdate, "size > 255 chunks");
        return false;
    }
    CommonLock lock(this, true);
    DevicePtr controller;
    std::string number;
    if (!findDriveController(id, controller, number)) {
        return false;
    }
    const uint16_t driveNumber = driveNumberOf(number);
    std::unique_ptr<uint8_t[]> chunk(new (std::nothrow) uint8_t[kChunkBytes]);
    if (!chunk) {
        logline::refusedArgument(__LINE__, __FILE__, kWriteDeferredUpdate, "memory allocation failure");
        return false;
    }
    heartbeat.beat();
    uint32_t remaining = static_cast<uint32_t>(size);
    uint32_t remainingPadded = (remaining + kPaddingBytes - 1) / kPaddingBytes * kPaddingBytes;
    const uint8_t* next = buffer;
    for (uint32_t index = 1; index <= chunks; ++index) {
        const uint32_t copied = std::min(remaining, kChunkBytes);
        const uint32_t padded = std::min(remainingPadded, kChunkBytes);
        // The last chunk ends in zeros: up to the next multiple of 512 and on
        // to the end of the chunk, which is always sent whole.
        std::memcpy(chunk.get(), next, copied);
        std::memset(chunk.get() + copied, 0, kChunkBytes - copied);
        SetControllerCommand<WriteDeferredUpdateTrait> command(
            Common::copy_ptr<WriteDeferredUpdateTrait::Record>::FromBytes(chunk.get(), kChunkBytes),
            chunkSelector(driveNumber, chunks, index), PhysicalDriveIndexHigh(driveNumber));
        const std::string label = "Write Deferred Update (disk " + number + ", chunk " + std::to_string(index) +
                                  " of " + std::to_string(chunks) + ", size 0x" + toHexString(padded, true) + ")";
        if (!writeBmicCommand(controller, command, label)) {
            return false;
        }
        next += copied;
        remaining -= copied;
        remainingPadded -= copied;
        heartbeat.beat();
    }
    return true;
}

bool StorageApiVelk::BMIC_ReadDeferredUpdate(const std::string& id, uint8_t** buffer, uint32_t* size)
{
    if (buffer == nullptr) {
        logline::refusedArgument(__LINE__, __FILE__, kReadDeferredUpdate, "buffer pointer == 0");
        return false;
    }
    if (size == nullptr) {
        logline::refusedArgument(__LINE__, __FILE__, kReadDeferredUpdate, "size pointer == 0");
        return false;
    }
    *buffer = nullptr;
    *size = 0;
    CommonLock lock(this, true);
    DevicePtr controller;
    std::string number;
    if (!findDriveController(id, controller, number)) {
        return false;
    }
    SenseControllerCommand<ReadDeferredUpdateTrait> command(driveNumberOf(number), kReadBackIndexHigh,
                                                            kReadBackOverride);
    if (!readBmicCommand(controller, command, "Read Deferred Update (disk " + number + ")")) {
        return false;
    }
    const auto& reply = command.GetBuffer();
    if (reply.byte_size() == 0) {
        return true;
    }
    std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[reply.byte_size()]);
    if (!copy) {
        logline::refusedArgument(__LINE__, __FILE__, kReadDeferredUpdate, "memory allocation failure");
        return false;
    }
    std::memcpy(copy.get(), reply.bytes(), reply.byte_size());
    *buffer = copy.release();
    *size = static_cast<uint32_t>(reply.byte_size());
    if (Ostrel::engineeringLogPrinter != nullptr) {
        Ostrel::engineeringLogPrinter->printf("%u:%04d:%s:%s returning %lu bytes\n", logline::threadId(), __LINE__,
                                              __FILE__, kReadDeferredUpdate, static_cast<unsigned long>(*size));
    }
    return true;
}

bool StorageApiVelk::BMIC_SetDeferredUpdateStatus(const std::string& id, uint32_t status)
{
    CommonLock lock(this, true);
    DevicePtr controller;
    std::string number;
    if (!findDriveController(id, controller, number)) {
        return false;
    }
    const std::array<uint8_t, 4> data = {static_cast<uint8_t>(status), static_cast<uint8_t>(status >> 8),
                                         static_cast<uint8_t>(status >> 16), static_cast<uint8_t>(status >> 24)};
    SetPhysicalDriveCommand<SetDeferredUpdateStatusTrait, 0> command(
        driveNumberOf(number),
        Common::copy_ptr<SetDeferredUpdateStatusTrait::Record>::FromBytes(data.data(), data.size()));
    return writeBmicCommand(controller, command,
                            "Set Deferred Update Status (disk " + number + ", status 0x" +
                                toHexString(status, true) + ")");
}

bool StorageApiVelk::BMIC_SenseDeferredUpdateStatus(const std::string& id, uint8_t* buffer, uint32_t& size)
{
    if (buffer == nullptr) {
        logline::refusedArgument(__LINE__, __FILE__, kSenseDeferredUpdateStatus, "buffer == 0");
        return false;
    }
    CommonLock lock(this, true);
    DevicePtr controller;
    std::string number;
    if (!findDriveController(id, controller, number)) {
        return false;
    }
    SensePhysicalDriveCommand<SenseDeferredUpdateStatusTrait, 0> command(driveNumberOf(number));
    if (!readBmicCommand(controller, command, "Sense Deferred Update Status (disk " + number + ")")) {
        return false;
    }
    // The status block holds what the controller moved of it, which may be
    // less than the record: size becomes that count.
    const auto& reply = command.GetBuffer();
    const size_t moved = std::min<size_t>(ControllerReply::BytesMoved(command), reply.byte_size());
    const size_t copied = std::min<size_t>(size, moved);
    if (copied != 0) {
        std::memcpy(buffer, reply.bytes(), copied);
    }
    size = static_cast<uint32_t>(moved);
    logline::dumpReply(buffer, copied);
    return true;
}

}  // namespace hal

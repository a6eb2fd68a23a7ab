/*
 * Fills the storage library's ATA request record from task-file values or from a pass-through CDB,
 * with both constructors ending in fill. fill zeroes the record and looks the command up in a
 * fixed table. It checks count, buffer, size and direction against each other and the register
 * widths, then writes registers, data pointer and sense area. Any failed check throws with the
 * record still zeroed.
 */
#include "os_common/hal/command/ataRequest.h"

#include <cstring>

namespace hal {

namespace {

constexpr const char* kFile = "..\\os_common\\hal\\command\\ataRequest";

enum class Transfer { In, Out, None };

struct SupportedCommand {
    Transfer transfer;
    bool is48Bit;
};

// The ATA commands the component sends; SMART only with READ LOG.
bool lookUp(uint16_t command, uint16_t feature, SupportedCommand& out)
{
    switch (command) {
    case 0x00:
    case 0x08:  // DEVICE RESET
        out = {Transfer::None, false};
        return true;
    case 0x0B:
    case 0x2F:  // READ LOG EXT
        out = {Transfer::In, true};
        return true;
    case 0x92:
    case 0x93:  // DOWNLOAD MICROCODE (DMA); subcommand 0x0F activates and moves no data
        out = {feature == 0x0F ? Transfer::None : Transfer::Out, false};
        return true;
    case 0xB0:  // SMART READ LOG
        if (feature != 0xD5) {
            return false;
        }
        out = {Transfer::In, false};
        return true;
    case 0xEC:  // IDENTIFY DEVICE
        out = {Transfer::In, false};
        return true;
    default:
        return false;
    }
}

// The final throw is reached only by a value outside the three enumerators.
uint32_t directionCode(Transfer transfer)
{
    switch (transfer) {
    case Transfer::In:
        return 0;
    case Transfer::Out:
        return 2;
    case Transfer::None:
        return 5;
    }
    throw AtaRequest::UndefinedDataDirection(kFile);
}

// The blocks a command moves. DOWNLOAD MICROCODE counts 16 bits of blocks:
// bits 7:0 in the count register, bits 15:8 in LBA (7:0).
uint32_t transferBlocks(uint16_t command, uint16_t count, uint64_t lba)
{
    // Example: count 0x2C with 0x01 in the LBA's low byte gives 0x12C, 300 blocks.
    if (command == 0x92 || command == 0x93) {
        return (count & 0xFFu) | static_cast<uint32_t>((lba & 0xFF) << 8);
    }
    return count;
}

// Reads the LBA from the byte positions ATAPassThrough16::setup writes; bit 0 of byte 1 marks a
// 48-bit CDB.
uint64_t lbaFromCdb(const uint8_t* cdb)
{
    uint64_t lba = uint64_t{cdb[8]} | (uint64_t{cdb[10]} << 8) | (uint64_t{cdb[12]} << 16) |
                   (uint64_t{cdb[7]} << 24) | (uint64_t{cdb[9]} << 32) | (uint64_t{cdb[11]} << 40);
    if ((cdb[1] & 0x01) == 0) {
        // 28-bit command: LBA bits 27:24 travel in the device byte.
        lba |= uint64_t{cdb[13] & 0x0Fu} << 24;
    }
    return lba;
}

}  // namespace

AtaRequest::AtaRequest(uint16_t command, uint16_t feature, uint64_t lba, uint16_t count, void* buffer, uint32_t size)
{
    fill(command, feature, lba, count, buffer, size);
}

AtaRequest::AtaRequest(const uint8_t* cdb, void* buffer, uint32_t size)
{
    // The record and result area are zeroed before the throw, as fill does.
    if (cdb == nullptr || cdb[0] != 0x85) {
        std::memset(static_cast<ATARequest*>(this), 0, sizeof(ATARequest));
        std::memset(resultArea, 0, sizeof resultArea);
        throw UnsupportedCommandFeatureException(kFile);
    }
    // High bytes of feature and count come from bytes 3 and 5. setup leaves them zero without
    // extend, and non-zero ones fail fill's 28-bit check.
    fill(cdb[14], static_cast<uint16_t>(cdb[3] * 256 + cdb[4]), lbaFromCdb(cdb),
         static_cast<uint16_t>(cdb[5] * 256 + cdb[6]), buffer, size);
}

void AtaRequest::fill(uint16_t command, uint16_t feature, uint64_t lba, uint16_t count, void* buffer, uint32_t size)
{
    // Zeroing leaves whatever fill does not set at zero, such as pData for a request without data.
    std::memset(static_cast<ATARequest*>(this), 0, sizeof(ATARequest));
    std::memset(resultArea, 0, sizeof resultArea);

    SupportedCommand supported{};
    if (!lookUp(command, feature, supported)) {
        throw UnsupportedCommandFeatureException(kFile);
    }
    const uint32_t blocks = transferBlocks(command, count, lba);
    // A non-zero block count needs a buffer, a data command and at least 512 bytes per block. A
    // zero count needs no buffer, a size of 0 and a non-data command. So IDENTIFY DEVICE with
    // count 0 fails, as does subcommand 0x0F with blocks.
    if (blocks != 0) {
        if (buffer == nullptr || size == 0) {
            throw InconsistentCountBufferSizeException(kFile);
        }
        if (supported.transfer == Transfer::None) {
            throw InconsistentSizeDirectionException(kFile);
        }
        if (size < uint64_t{blocks} * 512) {
            throw CountExceedsSizeException(kFile);
        }
    } else {
        if (buffer != nullptr || size != 0) {
            throw InconsistentCountBufferSizeException(kFile);
        }
        if (supported.transfer != Transfer::None) {
            throw InconsistentSizeDirectionException(kFile);
        }
    }
    // 48-bit commands only limit the LBA; 28-bit ones also need command, feature and count to fit
    // one byte.
    if (supported.is48Bit) {
        if (lba >= (uint64_t{1} << 48)) {
            throw ParameterValueTooLargeException(kFile, 86);
        }
    } else if ((command >> 8) != 0 || (feature >> 8) != 0 || (count >> 8) != 0 || lba >= (uint64_t{1} << 28)) {
        throw ParameterValueTooLargeException(kFile, 81);
    }

    u32Direction = directionCode(supported.transfer);
    u32Timeout = kTimeoutSeconds;

    currentTaskFile.bFeature = static_cast<uint8_t>(feature);
    currentTaskFile.bCount = static_cast<uint8_t>(count);
    currentTaskFile.bLbaLow = static_cast<uint8_t>(lba);
    currentTaskFile.bLbaMid = static_cast<uint8_t>(lba >> 8);
    currentTaskFile.bLbaHigh = static_cast<uint8_t>(lba >> 16);
    currentTaskFile.bCommand = static_cast<uint8_t>(command);
    if (supported.is48Bit) {
        previousTaskFile.bFeature = static_cast<uint8_t>(feature >> 8);
        previousTaskFile.bCount = static_cast<uint8_t>(count >> 8);
        previousTaskFile.bLbaLow = static_cast<uint8_t>(lba >> 24);
        previousTaskFile.bLbaMid = static_cast<uint8_t>(lba >> 32);
        previousTaskFile.bLbaHigh = static_cast<uint8_t>(lba >> 40);
        previousTaskFile.bCommand = static_cast<uint8_t>(command >> 8);
    } else {
        currentTaskFile.bDevice = static_cast<uint8_t>((lba >> 24) & 0x0F);
    }

    if (size != 0) {
        pData = buffer;
        u32DataLength = size;
    }
    pSense = resultArea;
    u32SenseLength = kResultAreaLength;
}

} // namespace hal

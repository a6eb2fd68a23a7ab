/*
 * Turns ATA task-file values into the 16-byte pass-through CDB after checking that they fit.
 * validateParameters rejects what the CDB cannot carry, and setup then clears and rewrites the
 * bytes. IDENTIFY DEVICE, the log readers and the microcode download all build their CDBs through
 * setup. The log readers also use the shared log checks. A default-constructed descriptor already
 * holds a reset command.
 */
#include "os_common/hal/command/ataPassThrough16.h"

#include "os_common/hal/command/cdbBytes.h"

namespace hal {

namespace {
constexpr const char* kFile = "..\\os_common\\hal\\command\\ataPassThrough16";
}

// Every successful setup writes opcode 0x85 and a failing one throws before touching the CDB, so
// getCdb never returns null here.
ATAPassThrough16::ATAPassThrough16()
{
    setup(0, 0, 0, 0x08, false, kProtocolNonData, false, 0);
}

// The first failing check throws. Non-data needs a zero byte count and data protocols a non-zero
// one. 28-bit commands need feature and count below 256 and LBA below 2^28. With blockFlag the
// bytes must be whole 512-byte blocks covering count, so count 2 with 1000 bytes fails and 1024
// passes. The last check makes any non-data command with a non-zero count fail.
void ATAPassThrough16::validateParameters(uint16_t feature, uint16_t count, uint64_t lba, uint8_t /*command*/,
                                          bool extend, uint8_t protocol, bool blockFlag, uint32_t byteCount)
{
    switch (protocol) {
    case kProtocolNonData:
    case kProtocolPioDataIn:
    case kProtocolPioDataOut:
    case kProtocolUdmaDataIn:
    case kProtocolUdmaDataOut:
        break;
    default:
        throw InvalidCDBParametersException(kFile, __LINE__) << "Unrecognized eProtocol value";
    }
    if (protocol == kProtocolNonData && byteCount != 0) {
        throw InvalidCDBParametersException(kFile, __LINE__)
            << "Non-zero byte count with protocol that does not transfer data";
    }
    if (protocol != kProtocolNonData && byteCount == 0) {
        throw InvalidCDBParametersException(kFile, __LINE__) << "Zero byte count with protocol that transfers data";
    }
    if (extend) {
        if (lba > (uint64_t{1} << 48) - 1) {
            throw InvalidCDBParametersException(kFile, __LINE__) << "LBA value out of range for a 48b ATA command";
        }
    } else {
        if (feature >= 256) {
            throw InvalidCDBParametersException(kFile, __LINE__)
                << "Feature value out of range for a 28b ATA command";
        }
        if (count >= 256) {
            throw InvalidCDBParametersException(kFile, __LINE__) << "Count value out of range for a 28b ATA command";
        }
        if (lba > (uint64_t{1} << 28) - 1) {
            throw InvalidCDBParametersException(kFile, __LINE__) << "LBA value out of range for a 28b ATA command";
        }
    }
    if (blockFlag) {
        if (byteCount % 512 != 0) {
            throw InvalidCDBParametersException(kFile, __LINE__)
                << "Block-oriented command byte count not an integral number of 512-byte blocks";
        }
        if (byteCount < uint64_t{count} * 512) {
            throw InvalidCDBParametersException(kFile, __LINE__)
                << "Block-oriented command byte count less than value calculated from block count";
        }
    }
    if (byteCount < count) {
        throw InvalidCDBParametersException(kFile, __LINE__)
            << "Byte count parameter must be greater than or equal to count parameter";
    }
}

void ATAPassThrough16::setup(uint16_t feature, uint16_t count, uint64_t lba, uint8_t command, bool extend,
                             uint8_t protocol, bool blockFlag, uint32_t byteCount)
{
    validateParameters(feature, count, lba, command, extend, protocol, blockFlag, byteCount);
    // Data-in protocols set bit 0x08 of byte 2; blockFlag and a non-zero byte count set the other
    // two flags.
    const bool dataIn = protocol == kProtocolPioDataIn || protocol == kProtocolUdmaDataIn;

    // Clearing keeps bytes from an earlier command out of this one, such as the high bytes a
    // 48-bit setup wrote.
    cdb = {};
    cdb[0] = kOpcode;
    cdb[1] = static_cast<uint8_t>(((protocol & 0x0F) << 1) | (extend ? 1 : 0));
    cdb[2] = static_cast<uint8_t>((dataIn ? 0x08 : 0) | (blockFlag ? 0x04 : 0) | (byteCount != 0 ? 0x02 : 0));
    cdb[4] = static_cast<uint8_t>(feature);
    cdb[6] = static_cast<uint8_t>(count);
    cdb[8] = static_cast<uint8_t>(lba);
    cdb[10] = static_cast<uint8_t>(lba >> 8);
    cdb[12] = static_cast<uint8_t>(lba >> 16);
    // Each 48-bit field puts its high byte in the odd byte before its low byte; 28-bit commands
    // leave those bytes zero.
    if (extend) {
        cdb[3] = static_cast<uint8_t>(feature >> 8);
        cdb[5] = static_cast<uint8_t>(count >> 8);
        cdb[7] = static_cast<uint8_t>(lba >> 24);
        cdb[9] = static_cast<uint8_t>(lba >> 32);
        cdb[11] = static_cast<uint8_t>(lba >> 40);
    } else {
        // 28-bit commands carry LBA bits 27:24 in the device register.
        cdb[13] = static_cast<uint8_t>((lba >> 24) & 0x0F);
    }
    cdb[14] = command;
}

void ATAPassThrough16::checkLogAddress(const char* file, int32_t line, uint32_t logAddress)
{
    if (logAddress >= 256) {
        throw InvalidCDBParametersException(file, line)
            << "Bad logAddress value (0x" << cdb::hexDigitsLower(logAddress) << ") - must fit into 8 bits";
    }
}

void ATAPassThrough16::checkLogBlockCount(const char* file, int32_t line, uint32_t blockCount)
{
    if (blockCount == 0) {
        throw InvalidCDBParametersException(file, line) << "Block count must be non-0";
    }
    if (blockCount >= 256) {
        throw InvalidCDBParametersException(file, line)
            << "Bad block count value (0x" << cdb::hexDigitsLower(blockCount) << ") - must fit into 8 bits";
    }
}

// Count 1 and one 512-byte block in. segmentSize is set here because setup never touches the
// segment fields.
ATAIdentifyDevice::ATAIdentifyDevice()
{
    setup(0, 1, 0, 0xEC, false, kProtocolPioDataIn, true, 512);
    segmentSize = 512;
}

} // namespace hal

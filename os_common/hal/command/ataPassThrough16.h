#pragma once

#include <array>

#include "os_common/hal/command/cdbInterface.h"

namespace hal {

// ATA PASS-THROUGH(16): an ATA task file in a 16-byte SCSI CDB (opcode 0x85).
// A fresh descriptor holds ATA DEVICE RESET.
class ATAPassThrough16 : public CDBInterface {
public:
    static constexpr uint8_t kOpcode = 0x85;

    // SAT protocol field values.
    static constexpr uint8_t kProtocolNonData = 3;
    static constexpr uint8_t kProtocolPioDataIn = 4;
    static constexpr uint8_t kProtocolPioDataOut = 5;
    static constexpr uint8_t kProtocolUdmaDataIn = 10;
    static constexpr uint8_t kProtocolUdmaDataOut = 11;

    ATAPassThrough16();

    const uint8_t* getCdb() const override { return cdb[0] != 0 ? cdb.data() : nullptr; }
    uint8_t getOpcode() const override { return cdb[0]; }
    uint32_t getCdbLength() const override { return cdb[0] != 0 ? static_cast<uint32_t>(cdb.size()) : 0; }

    // Throws InvalidCDBParametersException when the task file cannot be sent.
    virtual void validateParameters(uint16_t feature, uint16_t count, uint64_t lba, uint8_t command, bool extend,
                                    uint8_t protocol, bool blockFlag, uint32_t byteCount);
    // Validates, then writes the CDB. A 28-bit command carries LBA bits 24
    // to 27 in the low nibble of the device byte.
    virtual void setup(uint16_t feature, uint16_t count, uint64_t lba, uint8_t command, bool extend,
                       uint8_t protocol, bool blockFlag, uint32_t byteCount);

protected:
    // Checks shared by the log readers; the exception names the caller's file and line.
    static void checkLogAddress(const char* file, int32_t line, uint32_t logAddress);
    static void checkLogBlockCount(const char* file, int32_t line, uint32_t blockCount);

private:
    std::array<uint8_t, 16> cdb{};
};

// ATA IDENTIFY DEVICE: 512 bytes in.
class ATAIdentifyDevice : public ATAPassThrough16 {
public:
    ATAIdentifyDevice();
};

// ATA DEVICE RESET, no data.
class ATADeviceReset : public ATAPassThrough16 {
};

// ATA READ LOG EXT of `blockCount` pages from a page of a log.
class ATAReadLogExt : public ATAPassThrough16 {
public:
    using ATAPassThrough16::setup;
    void setup(uint32_t logAddress, uint32_t pageNumber, uint32_t blockCount);
};

// SMART READ LOG of the first `blockCount` pages of a log; the page number
// is only checked against the count.
class ATASMARTReadLog : public ATAPassThrough16 {
public:
    using ATAPassThrough16::setup;
    void setup(uint32_t logAddress, uint32_t pageNumber, uint32_t blockCount);
};

// DOWNLOAD MICROCODE, segment after segment.
class ATADownloadMicrocode : public ATAPassThrough16 {
public:
    void setDefaultSegmentSize(uint32_t blocks);
    // Checks the mode's parameters, builds the next segment's CDB, moves the
    // block offset and the remaining blocks on and returns the segment's bytes.
    uint64_t nextSegment(uint8_t mode, uint32_t& blockOffset, uint32_t& blocksRemaining);

private:
    uint32_t defaultSegmentBlocks = 0;
};

} // namespace hal

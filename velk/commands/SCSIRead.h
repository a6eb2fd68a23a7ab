#pragma once

#include <cstdint>

#include "velk/commands/ScsiCommand.h"

// READ(10) of 512-byte blocks into the caller's buffer: the command asks for
// the whole blocks of the byte length while the transfer is the byte length.
// A length of more blocks than the 16-bit count carries is refused unsent.
class SCSIRead10 : public ScsiCommand {
public:
    SCSIRead10(uint32_t lba, uint8_t* buffer, uint32_t length) : lba_(lba), buffer_(buffer), length_(length) {}
    bool Execute(SCSIDevice& device) override;

private:
    uint32_t lba_;
    uint8_t* buffer_;
    uint32_t length_;
};

// READ(16) of blocks of the given size into the caller's buffer. A block size
// of 0 is refused unsent.
class SCSIRead16 : public ScsiCommand {
public:
    SCSIRead16(uint64_t lba, uint8_t* buffer, uint32_t length, uint16_t blockSize)
        : lba_(lba), buffer_(buffer), length_(length), blockSize_(blockSize) {}
    bool Execute(SCSIDevice& device) override;

private:
    uint64_t lba_;
    uint8_t* buffer_;
    uint32_t length_;
    uint16_t blockSize_;
};

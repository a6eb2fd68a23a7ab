#pragma once

#include <cstdint>

#include "velk/commands/ScsiCommand.h"

// The vendor wear page (LOG SENSE page 0x36, cumulative values) into the
// caller's 260-byte buffer. After a successful send the 16-bit field at
// bytes 21-22 and the 64-bit fields at bytes 36-43 and 44-51 are in host order.
class ReadWLLPage : public ScsiCommand {
public:
    static constexpr uint32_t kLength = 260;

    explicit ReadWLLPage(uint8_t* buffer) : buffer_(buffer) {}
    bool Execute(SCSIDevice& device) override;

private:
    uint8_t* buffer_;
};

// Parameter 0 of the informational exceptions page (LOG SENSE page 0x2F,
// cumulative values) into the caller's 16-byte buffer.
class ReadWLLSmartPageParam0 : public ScsiCommand {
public:
    static constexpr uint32_t kLength = 16;

    explicit ReadWLLSmartPageParam0(uint8_t* buffer) : buffer_(buffer) {}
    bool Execute(SCSIDevice& device) override;

private:
    uint8_t* buffer_;
};

// The informational exceptions page from parameter 4 on, into the caller's
// 12-byte buffer.
class ReadWLLSmartPageParam4 : public ScsiCommand {
public:
    static constexpr uint32_t kLength = 12;

    explicit ReadWLLSmartPageParam4(uint8_t* buffer) : buffer_(buffer) {}
    bool Execute(SCSIDevice& device) override;

private:
    uint8_t* buffer_;
};

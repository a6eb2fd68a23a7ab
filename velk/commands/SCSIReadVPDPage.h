#pragma once

#include <cstdint>

#include "velk/commands/ScsiCommand.h"

// One vital product data page into the caller's buffer. The allocation length
// byte carries the length modulo 256, so a 256-byte buffer asks for 0 bytes.
// A reply cut short of both that length and its page length fails.
class SCSIReadVPDPage : public ScsiCommand {
public:
    SCSIReadVPDPage(uint8_t* buffer, uint32_t length, uint8_t pageCode)
        : buffer_(buffer), length_(length), pageCode_(pageCode) {}
    bool Execute(SCSIDevice& device) override;

private:
    uint8_t* buffer_;
    uint32_t length_;
    uint8_t pageCode_;
};

// The unit serial number page, 255 bytes.
class VPDPage80 : public SCSIReadVPDPage {
public:
    static constexpr uint32_t kLength = 255;
    explicit VPDPage80(uint8_t* buffer) : SCSIReadVPDPage(buffer, kLength, 0x80) {}
};

// The extended INQUIRY data page, 64 bytes.
class VPDPage86 : public SCSIReadVPDPage {
public:
    static constexpr uint32_t kLength = 64;
    explicit VPDPage86(uint8_t* buffer) : SCSIReadVPDPage(buffer, kLength, 0x86) {}
};

// The vendor page 0xD0 (the drive's sanitize information), 60 bytes.
class VPDPageD0 : public SCSIReadVPDPage {
public:
    static constexpr uint32_t kLength = 60;
    explicit VPDPageD0(uint8_t* buffer) : SCSIReadVPDPage(buffer, kLength, 0xD0) {}
};

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "velk/commands/ScsiCommand.h"

// The enclosure processor's component versions from its vendor buffer 0xD0
// (READ BUFFER mode 1) into the caller's 164-byte buffer: up to 20 entries of
// 8 bytes after a 4-byte header, each naming a component type and its version.
// A reply cut short of both 164 bytes and the length its header gives fails;
// only entries moved whole are read.
class ReadEnclosureSubcomponentVersions : public ScsiCommand {
public:
    static constexpr uint32_t kLength = 164;
    // Component types 0 to 6: SEP, BPM, FCM, HMM, 7-segment display, ISMIC,
    // power supply.
    static constexpr std::size_t kComponentTypes = 7;

    explicit ReadEnclosureSubcomponentVersions(uint8_t* buffer) : buffer_(buffer) {}
    bool Execute(SCSIDevice& device) override;

    // Fills the seven version strings from the buffer of a successful send.
    bool ParseVersions();
    const std::string& GetVersion(std::size_t type) const { return versions_[type]; }

private:
    std::string versions_[kComponentTypes];
    uint8_t* buffer_;
};

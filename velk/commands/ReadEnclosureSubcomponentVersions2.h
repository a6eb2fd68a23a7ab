#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "velk/commands/ScsiCommand.h"

// The element descriptor diagnostic page (page 7) of an enclosure services
// device into the caller's 1032-byte buffer, and the firmware versions of
// its 22 element type positions read from the descriptors' texts.
class ReadEnclosureSubcomponentVersions2 : public ScsiCommand {
public:
    static constexpr uint32_t kLength = 1032;
    static constexpr std::size_t kPositions = 22;

    explicit ReadEnclosureSubcomponentVersions2(uint8_t* buffer) : buffer_(buffer) {}
    bool Execute(SCSIDevice& device) override;

    // Fills the 22 version strings from this page and the configuration page
    // (as a successful ReadEnclosureConfigurationDiagnosticPage left it),
    // whose type descriptor headers give each position's element count.
    // Reads only inside both pages: a descriptor or count that leads past the
    // end of a page yields no further versions.
    bool ParseVersions(const uint8_t* configurationPage);
    const std::string& GetVersion(std::size_t position) const { return versions_[position]; }

private:
    std::string versions_[kPositions];
    uint8_t* buffer_;
};

/*
 * Sends the vendor READ BUFFER that fetches component versions, then ParseVersions groups the
 * version of each whole, valid entry by its type byte. ParseVersions reads only what a successful
 * Execute moved.
 */
#include "velk/commands/ReadEnclosureSubcomponentVersions.h"

#include "velk/commands/EnclosureVersionList.h"
#include "velk/commands/HostOrder.h"
#include "velk/commands/ScsiCommandBlock.h"

namespace {

constexpr uint32_t kFirstEntry = 4;
constexpr uint32_t kEntryLength = 8;
constexpr uint32_t kMostEntries = 20;
constexpr uint8_t kValidEntry = 0x10;

}  // namespace

bool ReadEnclosureSubcomponentVersions::Execute(SCSIDevice& device)
{
    // READ BUFFER(10), mode 1 (vendor specific), buffer 0xD0, offset 0,
    // allocation length 164.
    const uint8_t cdb[10] = {0x3C, 0x01, 0xD0, 0x00, 0x00, 0x00, 0x00, 0x00, static_cast<uint8_t>(kLength), 0x00};
    FillScsiRequest(*this, cdb, sizeof cdb, kScsiDataIn, buffer_, kLength);
    // The header's bytes 2-3 give the length of the entries.
    SetReplyLengthField(kPageLength, kLength);
    if (!ScsiCommand::Execute(device)) {
        return false;
    }
    BigEndianFieldToHostOrder<uint16_t>(buffer_ + 2);
    return true;
}

bool ReadEnclosureSubcomponentVersions::ParseVersions()
{
    EnclosureVersionList lists[kComponentTypes];
    // Stops after 20 entries, since 4 + 20 * 8 = 164 is the buffer's end, or at the first entry
    // the transfer did not move whole.
    for (uint32_t i = 0; i < kMostEntries && Moved(kFirstEntry + i * kEntryLength, kEntryLength); ++i) {
        const uint8_t* entry = buffer_ + kFirstEntry + i * kEntryLength;
        // The first entry whose lead byte is not 0x10 ends the list, so no later entry is
        // examined.
        if (entry[0] != kValidEntry) {
            break;
        }
        // A type byte of 7 or more is skipped, and the version text starts at entry byte 4.
        if (entry[2] < kComponentTypes) {
            lists[entry[2]].Append(entry + 4);
        }
    }
    for (std::size_t type = 0; type < kComponentTypes; ++type) {
        versions_[type] = lists[type].Text();
    }
    return true;
}

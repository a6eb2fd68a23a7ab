#pragma once

#include <cstdint>

#include "velk/commands/ScsiCommand.h"

// DOWNLOAD MICROCODE wrapped in ATA PASS-THROUGH (16), with its command block
// held in the object: PIO data-out, the transfer length in 512-byte blocks in
// the COUNT field. Execute sends the request as built.
class SCSIATADownloadMicrocode : public ScsiCommand {
public:
    // The low byte of `mode` is the subcommand; the whole image at offset 0.
    SCSIATADownloadMicrocode(uint32_t mode, const void* image, uint32_t length);
    ~SCSIATADownloadMicrocode() override;

protected:
    // Points the request at `length` bytes at `data`, placed at `offset`
    // bytes in the drive's buffer; both fields count whole blocks.
    void SetSegment(const void* data, uint32_t offset, uint32_t length);

private:
    uint8_t cdb[16];
};

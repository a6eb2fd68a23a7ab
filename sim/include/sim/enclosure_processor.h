// An enclosure services device that takes firmware: the commands of an SPC
// enclosure services unit and WRITE BUFFER modes 0x05, 0x07, 0x0E and 0x0F,
// which assemble an image by its buffer offsets and keep the last one saved.
// The image is opaque to it (S-record text included); a complete download of
// an accepted image becomes the unit's revision, at once or on mode 0x0F.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sim/scsi_disk.h"
#include "sim/spc_device.h"

namespace sim {

class FirmwareDownload;

class EnclosureProcessor : public SpcDevice {
public:
    // `raw` replies stand for its own, as a unit's do.
    EnclosureProcessor(std::string name, scsi::Identity identity, std::vector<FirmwareImage> images,
                       scsi::RawReplies raw = {});
    ~EnclosureProcessor() override;

    // The image last saved by a complete download (empty before any).
    std::vector<uint8_t> savedImage() const;

protected:
    std::span<const scsi::CommandRow> commands() const override;

private:
    struct Handlers;
    std::unique_ptr<FirmwareDownload> firmware_;
};

} // namespace sim

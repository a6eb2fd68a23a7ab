// A simulated SCSI disk (SPC and SBC): identity and capacity, the extended
// INQUIRY data page, the maker's sanitize and download page, START STOP
// UNIT, READ(10), READ(16) and WRITE(16), SANITIZE, REPORT SUPPORTED
// OPERATION CODES, MODE SENSE(10) with the rigid disk geometry, caching and
// control pages and the maker's download mode page, the block device
// characteristics page, LOG SENSE of its log pages, a firmware store that
// takes WRITE BUFFER downloads in modes 0x05, 0x07, 0x0D, 0x0E and 0x0F,
// READ BUFFER of its buffers and the echo buffer.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/device_state.h"
#include "sim/firmware_image.h"
#include "sim/sanitize.h"
#include "sim/scsi_log_pages.h"
#include "sim/scsi_logical_unit.h"

namespace sim {

class FirmwareDownload;

// The extended INQUIRY data page's download fields: ACTIVATE_MICROCODE
// (byte 4 bits 7-6, 0..3), POA_SUP and HRA_SUP (byte 12 bits 7 and 6: a
// deferred download, WRITE BUFFER mode 0x0D, may ask to be activated by a
// power on, or by a hard reset).
struct ExtendedInquiryFields {
    uint8_t activateMicrocode = 0;
    bool poaSupported = false;
    bool hraSupported = false;
};

// The maker's download mode page 0x09: 16 bytes, byte 14 bit 7 `tfwdl` and
// bit 6 `ffwdl`.
struct DownloadModePage {
    bool tfwdl = false;
    bool ffwdl = false;
};

struct ScsiDiskSettings {
    scsi::Identity identity;
    // Designators its identification page lists after its own, and replies
    // it gives as described bytes.
    std::vector<scsi::Designator> designators;
    scsi::RawReplies raw;
    uint64_t blocks = 1u << 21;  // logical blocks
    uint32_t blockLength = 512;
    // 2^n logical blocks to a physical block (READ CAPACITY(16)), n 0..15.
    uint8_t physicalBlockExponent = 0;
    // The medium rotation rate (SBC: 0 not reported, 1 a non-rotating
    // medium, else revolutions a minute) the rigid disk geometry mode page
    // (0x04) reports, and whether the disk also has the block device
    // characteristics page (VPD 0xB1) reporting it.
    uint16_t rotationRate = 0;
    bool blockCharacteristicsPage = false;
    // Sense data format (the control page's D_SENSE bit).
    scsi::SenseFormat senseFormat = scsi::SenseFormat::Fixed;
    std::vector<FirmwareImage> images;
    // SANITIZE service actions the disk takes (1 overwrite, 2 block erase, 3
    // cryptographic erase); a disk with any also reports them in its sanitize
    // information page 0xD0.
    std::vector<uint8_t> sanitizeActions;
    // Whether such a disk has the sanitize information page, and the
    // estimated times it reports there (overwrite, block erase,
    // cryptographic erase).
    bool sanitizePage = true;
    std::array<uint16_t, 3> sanitizeTimes{};
    // The download fields of that page; a disk given them has the page
    // without sanitize too.
    std::optional<DownloadCapabilities> downloadPage;
    ExtendedInquiryFields extendedInquiry;
    // MODE SENSE answers page 0x09 only for a disk that has it.
    std::optional<DownloadModePage> downloadModePage;
    // Where a sanitize stands: REQUEST SENSE reports one in progress (NOT
    // READY, SANITIZE IN PROGRESS, with its progress) or failed (MEDIUM
    // ERROR, SANITIZE COMMAND FAILED) while no unit attention is pending;
    // EXIT FAILURE MODE clears a failed one unless it was restricted.
    SanitizeState sanitizeState;
    // What LOG SENSE reports.
    scsi::LogPages logPages;
};

class ScsiDisk : public scsi::LogicalUnit, public KeepsState {
public:
    ScsiDisk(std::string name, ScsiDiskSettings settings);
    ~ScsiDisk() override;

    uint64_t blocks() const { return blocks_; }
    uint32_t blockLength() const { return blockLength_; }
    uint8_t physicalBlockExponent() const { return physicalBlockExponent_; }
    uint16_t rotationRate() const { return rotationRate_; }
    std::string revision() const;
    // The revision of a downloaded image waiting for activation.
    std::optional<std::string> deferredRevision() const;
    // The image last saved by a complete download (empty before any).
    std::vector<uint8_t> savedImage() const;

    std::optional<std::vector<uint8_t>> vpdPage(uint8_t code) const override;
    std::optional<scsi::Sense> standingCondition() const override;

    void saveState(DeviceState& state) const override;
    void restoreState(const DeviceState& state) override;

protected:
    std::span<const scsi::CommandRow> commands() const override;
    std::vector<uint8_t> vpdPageCodes() const override;
    void onReset() override;

private:
    struct Handlers;  // the disk's command rows
    bool supportsSanitize(uint8_t action) const;
    bool hasInformationPage() const;
    std::vector<uint8_t> sanitizePage() const;
    bool stopped_ = false;  // START STOP UNIT with START clear
    // Blocks written by WRITE(16), by address; the others read as zeros.
    std::map<uint64_t, std::vector<uint8_t>> written_;
    // The pattern the last overwrite sanitize left in every other block.
    std::vector<uint8_t> fill_;
    uint64_t blocks_;
    uint32_t blockLength_;
    uint8_t physicalBlockExponent_;
    const uint16_t rotationRate_;
    const bool blockCharacteristicsPage_;
    std::unique_ptr<FirmwareDownload> firmware_;
    const std::vector<uint8_t> sanitizeActions_;
    const bool sanitizePage_;
    const std::array<uint16_t, 3> sanitizeTimes_;
    const std::optional<DownloadCapabilities> downloadPage_;
    const ExtendedInquiryFields extendedInquiry_;
    const std::optional<DownloadModePage> downloadModePage_;
    // What WRITE BUFFER mode 0x0A left for READ BUFFER mode 0x0A.
    std::optional<std::vector<uint8_t>> echo_;
    SanitizeState sanitizeState_;
    const scsi::LogPages logPages_;
};

} // namespace sim

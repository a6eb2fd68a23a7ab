#include "sim/scsi_disk.h"

#include <algorithm>

#include "../scsi/bytes.h"
#include "../scsi/log_sense.h"
#include "../scsi/mode_sense.h"
#include "../scsi/sense_codes.h"
#include "../scsi/supported_operations.h"
#include "disk_buffers.h"
#include "firmware_download.h"

namespace sim {

using scsi::Command;
using scsi::CommandRow;
using scsi::Result;

namespace {

constexpr uint8_t kSanitize = 0x48;
constexpr uint8_t kSanitizeOverwrite = 0x01;
constexpr uint8_t kSanitizePage = 0xD0;
constexpr uint8_t kBlockCharacteristicsPage = 0xB1;
// What READ BUFFER reports of a buffer when the download page gives no size.
constexpr uint32_t kDefaultBufferCapacity = 1u << 20;

} // namespace

struct ScsiDisk::Handlers {
    static ScsiDisk& disk(scsi::LogicalUnit& unit) { return static_cast<ScsiDisk&>(unit); }

    // A stopped disk needs START STOP UNIT before it is ready again.
    static Result testUnitReady(scsi::LogicalUnit& unit, const Command&) {
        return disk(unit).stopped_ ? scsi::checkCondition(scsi::sense::kInitializingCommandRequired) : Result{};
    }

    // Power condition 0 (START_VALID): START sets the disk spinning or stops it.
    static Result startStopUnit(scsi::LogicalUnit& unit, const Command& command) {
        if ((command.cdb[4] & 0xF0) == 0) {
            disk(unit).stopped_ = (command.cdb[4] & 0x01) == 0;
        }
        return Result{};
    }

    // READ(16) and WRITE(16): the LBA in bytes 2 to 9, the block count in 10
    // to 13. A transfer past the last block, or longer than the disk moves
    // at once, is refused.
    static constexpr uint64_t kMostBlocksAtOnce = 65536;

    static std::optional<scsi::Sense> checkRange(const ScsiDisk& d, const Command& command) {
        const uint64_t lba = scsi::getBigEndian(command.cdb, 2, 8);
        const uint64_t count = scsi::getBigEndian(command.cdb, 10, 4);
        if (count > kMostBlocksAtOnce) {
            return scsi::sense::invalidFieldInCdb(10);
        }
        if (lba > d.blocks_ || count > d.blocks_ - lba) {
            return scsi::sense::kLbaOutOfRange;
        }
        return std::nullopt;
    }

    // Blocks never written read as the last overwrite pattern, repeated, or
    // as zeros.
    static Result readBlocks(const ScsiDisk& d, uint64_t lba, uint64_t count) {
        Result result;
        result.dataIn.assign(count * d.blockLength_, 0);
        if (!d.fill_.empty()) {
            for (size_t i = 0; i < result.dataIn.size(); ++i) {
                result.dataIn[i] = d.fill_[i % d.fill_.size()];
            }
        }
        for (auto it = d.written_.lower_bound(lba); it != d.written_.end() && it->first < lba + count; ++it) {
            std::copy(it->second.begin(), it->second.end(),
                      result.dataIn.begin() + static_cast<std::ptrdiff_t>((it->first - lba) * d.blockLength_));
        }
        return result;
    }

    static Result read16(scsi::LogicalUnit& unit, const Command& command) {
        const ScsiDisk& d = disk(unit);
        if (auto refusal = checkRange(d, command)) {
            return scsi::checkCondition(*refusal);
        }
        return readBlocks(d, scsi::getBigEndian(command.cdb, 2, 8), scsi::getBigEndian(command.cdb, 10, 4));
    }

    // READ(10): the LBA in bytes 2 to 5, the block count in 7 and 8.
    static Result read10(scsi::LogicalUnit& unit, const Command& command) {
        const ScsiDisk& d = disk(unit);
        const uint64_t lba = scsi::getBigEndian(command.cdb, 2, 4);
        const uint64_t count = scsi::getBigEndian(command.cdb, 7, 2);
        if (lba > d.blocks_ || count > d.blocks_ - lba) {
            return scsi::checkCondition(scsi::sense::kLbaOutOfRange);
        }
        return readBlocks(d, lba, count);
    }

    // SANITIZE: the service actions the disk was given; each completes at
    // once. OVERWRITE takes a parameter list of exactly 4 bytes and the
    // initialization pattern (1 to one block long); the other actions take
    // none.
    static Result sanitize(scsi::LogicalUnit& unit, const Command& command) {
        ScsiDisk& d = disk(unit);
        const uint8_t action = command.cdb[1] & 0x1F;
        if (!d.supportsSanitize(action)) {
            return scsi::checkCondition(d.sanitizeActions_.empty() ? scsi::sense::kInvalidOperationCode
                                                                   : scsi::sense::invalidFieldInCdb(1, 4));
        }
        const uint64_t listLength = scsi::getBigEndian(command.cdb, 7, 2);
        if (listLength != command.dataOut.size()) {
            return scsi::checkCondition(scsi::sense::kParameterListLengthError);
        }
        if (action != kSanitizeOverwrite) {
            if (listLength != 0) {
                return scsi::checkCondition(scsi::sense::invalidFieldInCdb(7));
            }
            if (action == 0x1F) {
                if (d.sanitizeState_.kind == SanitizeState::Kind::FailedRestricted) {
                    return scsi::checkCondition(scsi::sense::invalidFieldInCdb(1, 4));
                }
            } else {
                d.written_.clear();
                d.fill_.clear();
            }
            d.sanitizeState_ = SanitizeState{};
            return Result{};
        }
        if (listLength < 4) {
            return scsi::checkCondition(scsi::sense::kParameterListLengthError);
        }
        const uint64_t patternLength = scsi::getBigEndian(command.dataOut, 2, 2);
        if ((command.dataOut[0] & 0x1F) == 0 || patternLength == 0 || patternLength > d.blockLength_ ||
            listLength != 4 + patternLength) {
            return scsi::checkCondition(scsi::sense::kInvalidFieldInParameterList);
        }
        d.written_.clear();
        d.sanitizeState_ = SanitizeState{};
        d.fill_.assign(command.dataOut.begin() + 4, command.dataOut.end());
        if ((command.dataOut[0] & 0x80) != 0) {  // INVERT
            for (uint8_t& byte : d.fill_) {
                byte = static_cast<uint8_t>(~byte);
            }
        }
        return Result{};
    }

    static Result reportSupportedOperationCodes(scsi::LogicalUnit& unit, const Command& command) {
        const ScsiDisk& d = disk(unit);
        return scsi::reportSupportedOperationCodes(d.commands(), command, [&d](uint8_t opcode, uint8_t action) {
            return opcode != kSanitize || d.supportsSanitize(action);
        });
    }

    static Result write16(scsi::LogicalUnit& unit, const Command& command) {
        ScsiDisk& d = disk(unit);
        if (auto refusal = checkRange(d, command)) {
            return scsi::checkCondition(*refusal);
        }
        const uint64_t lba = scsi::getBigEndian(command.cdb, 2, 8);
        const uint64_t count = scsi::getBigEndian(command.cdb, 10, 4);
        if (command.dataOut.size() != count * d.blockLength_) {
            return scsi::checkCondition(scsi::sense::invalidFieldInCdb(10));
        }
        for (uint64_t i = 0; i < count; ++i) {
            const auto from = command.dataOut.begin() + static_cast<std::ptrdiff_t>(i * d.blockLength_);
            d.written_[lba + i].assign(from, from + d.blockLength_);
        }
        return Result{};
    }

    static Result readCapacity10(scsi::LogicalUnit& unit, const Command& command) {
        const bool pmi = (command.cdb[8] & 0x01) != 0;
        if (!pmi && scsi::getBigEndian(command.cdb, 2, 4) != 0) {
            return scsi::checkCondition(scsi::sense::invalidFieldInCdb(2));
        }
        const ScsiDisk& d = disk(unit);
        Result result;
        result.dataIn.assign(8, 0);
        // A disk too large for this answer says so with the largest value.
        scsi::putBigEndian(result.dataIn, 0, std::min<uint64_t>(d.blocks_ - 1, 0xFFFFFFFFu), 4);
        scsi::putBigEndian(result.dataIn, 4, d.blockLength_, 4);
        return result;
    }

    static Result readCapacity16(scsi::LogicalUnit& unit, const Command& command) {
        const bool pmi = (command.cdb[14] & 0x01) != 0;
        if (!pmi && scsi::getBigEndian(command.cdb, 2, 8) != 0) {
            return scsi::checkCondition(scsi::sense::invalidFieldInCdb(2));
        }
        const ScsiDisk& d = disk(unit);
        Result result;
        result.dataIn.assign(32, 0);
        scsi::putBigEndian(result.dataIn, 0, d.blocks_ - 1, 8);
        scsi::putBigEndian(result.dataIn, 8, d.blockLength_, 4);
        result.dataIn[13] = d.physicalBlockExponent_;  // LOGICAL BLOCKS PER PHYSICAL BLOCK EXPONENT
        return result;
    }

    static Result modeSense10(scsi::LogicalUnit& unit, const Command& command) {
        const auto& raw = unit.rawReplies().modePages;
        if (const auto given = raw.find(command.cdb[2] & 0x3F); given != raw.end()) {
            Result result;
            result.dataIn = given->second;
            return result;
        }
        const ScsiDisk& d = disk(unit);
        // Caching: write cache enabled. Control: D_SENSE as the disk reports sense.
        std::vector<uint8_t> caching(20, 0);
        caching[0] = 0x08;
        caching[1] = 0x12;
        caching[2] = 0x04;  // WCE
        std::vector<uint8_t> control(12, 0);
        control[0] = 0x0A;
        control[1] = 0x0A;
        control[2] = unit.senseFormat() == scsi::SenseFormat::Descriptor ? 0x04 : 0x00;  // D_SENSE
        std::vector<uint8_t> cachingChangeable(20, 0);
        cachingChangeable[0] = 0x08;
        cachingChangeable[1] = 0x12;
        std::vector<uint8_t> controlChangeable(12, 0);
        controlChangeable[0] = 0x0A;
        controlChangeable[1] = 0x0A;
        // Rigid disk geometry: saveable (PS), nothing changeable; the medium
        // rotation rate at bytes 20-21.
        std::vector<uint8_t> geometry(24, 0);
        geometry[0] = 0x80 | 0x04;
        geometry[1] = 0x16;
        scsi::putBigEndian(geometry, 20, d.rotationRate_, 2);
        std::vector<uint8_t> geometryChangeable(24, 0);
        geometryChangeable[0] = 0x80 | 0x04;
        geometryChangeable[1] = 0x16;
        std::vector<scsi::ModePage> pages = {{0x04, geometry, geometryChangeable},
                                             {0x08, caching, cachingChangeable},
                                             {0x0A, control, controlChangeable}};
        if (d.downloadModePage_) {
            // The maker's download page: nothing changeable; its flags at byte 14.
            std::vector<uint8_t> download(16, 0);
            download[0] = 0x09;
            download[1] = 0x0E;
            download[14] = static_cast<uint8_t>((d.downloadModePage_->tfwdl ? 0x80 : 0) |
                                                (d.downloadModePage_->ffwdl ? 0x40 : 0));
            std::vector<uint8_t> downloadChangeable(16, 0);
            downloadChangeable[0] = 0x09;
            downloadChangeable[1] = 0x0E;
            pages.push_back({0x09, download, downloadChangeable});
            std::sort(pages.begin(), pages.end(),
                      [](const scsi::ModePage& a, const scsi::ModePage& b) { return a.code < b.code; });
        }
        return scsi::modeSense10(command, pages, {d.blocks_, d.blockLength_});
    }

    static Result logSense(scsi::LogicalUnit& unit, const Command& command) {
        return scsi::logSense(command, disk(unit).logPages_, unit.rawReplies().logPages);
    }

    // WRITE BUFFER modes 0x05, 0x07, 0x0D, 0x0E and 0x0F, checked and
    // stepped by the firmware store. Mode 0x0D asks for activation by a
    // power on (PO_ACT, byte 1 bit 7) or a hard reset (HR_ACT, bit 6) only
    // where the extended INQUIRY data page says the disk offers it.
    static Result writeBuffer(scsi::LogicalUnit& unit, const Command& command) {
        ScsiDisk& d = disk(unit);
        if ((command.cdb[1] & 0x80) != 0 && !d.extendedInquiry_.poaSupported) {
            return scsi::checkCondition(scsi::sense::invalidFieldInCdb(1, 7));
        }
        if ((command.cdb[1] & 0x40) != 0 && !d.extendedInquiry_.hraSupported) {
            return scsi::checkCondition(scsi::sense::invalidFieldInCdb(1, 6));
        }
        return d.firmware_->writeBuffer(unit, command);
    }

    static Result writeEchoBuffer(scsi::LogicalUnit& unit, const Command& command) {
        return sim::writeEchoBuffer(command, disk(unit).echo_);
    }

    // READ BUFFER modes 0x02, 0x03 and 0x0A; the buffers hold what the
    // download page says.
    static Result readBuffer(scsi::LogicalUnit& unit, const Command& command) {
        const ScsiDisk& d = disk(unit);
        const uint32_t capacity = d.downloadPage_ && d.downloadPage_->bufferKiB != 0
                                      ? uint32_t{d.downloadPage_->bufferKiB} * 1024
                                      : kDefaultBufferCapacity;
        return sim::readBuffer(command, *d.firmware_, capacity, d.echo_);
    }
};

ScsiDisk::ScsiDisk(std::string name, ScsiDiskSettings settings)
    : scsi::LogicalUnit(std::move(name), 0x00 /* direct-access block device */, std::move(settings.identity),
                        settings.senseFormat),
      blocks_(settings.blocks),
      blockLength_(settings.blockLength),
      physicalBlockExponent_(settings.physicalBlockExponent),
      rotationRate_(settings.rotationRate),
      blockCharacteristicsPage_(settings.blockCharacteristicsPage),
      firmware_(std::make_unique<FirmwareDownload>(std::move(settings.images))),
      sanitizeActions_(std::move(settings.sanitizeActions)),
      sanitizePage_(settings.sanitizePage),
      sanitizeTimes_(settings.sanitizeTimes),
      downloadPage_(settings.downloadPage),
      extendedInquiry_(settings.extendedInquiry),
      downloadModePage_(settings.downloadModePage),
      sanitizeState_(settings.sanitizeState),
      logPages_(settings.logPages) {
    setGiven(std::move(settings.designators), std::move(settings.raw));
}

// EXIT FAILURE MODE comes with any other service action.
bool ScsiDisk::supportsSanitize(uint8_t action) const {
    return action == 0x1F ? !sanitizeActions_.empty()
                          : std::find(sanitizeActions_.begin(), sanitizeActions_.end(), action) != sanitizeActions_.end();
}

ScsiDisk::~ScsiDisk() = default;

std::span<const CommandRow> ScsiDisk::commands() const {
    constexpr uint8_t kWriteBuffer = 0x3B;
    constexpr uint8_t kReadBuffer = 0x3C;
    static const CommandRow rows[] = {
    scsi::kInquiryRow,
    {0x00, std::nullopt, 6, {0}, 0, 0, false, Handlers::testUnitReady},
    scsi::kRequestSenseRow,
    scsi::kReportLunsRow,
    {0x1B, std::nullopt, 6, {0, 0x01, 0, 0x0F, 0xF7, 0}, 0, 0, false, Handlers::startStopUnit},
    {0x88, std::nullopt, 16, {0, 0x1C, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x3F, 0},
     0, 0, false, Handlers::read16},
    {0x28, std::nullopt, 10, {0, 0x1C, 0xFF, 0xFF, 0xFF, 0xFF, 0x3F, 0xFF, 0xFF, 0}, 0, 0, false, Handlers::read10},
    {0x8A, std::nullopt, 16, {0, 0x18, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x3F, 0},
     0, 0, false, Handlers::write16},
    {0x25, std::nullopt, 10, {0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0x01, 0}, 0, 0, false,
     Handlers::readCapacity10},
    {0x9E, 0x10, 16, {0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0}, 10, 4,
     false, Handlers::readCapacity16},
    {0x5A, std::nullopt, 10, {0, 0x18, 0xFF, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0}, 7, 2, false,
     Handlers::modeSense10},
    {0x4D, std::nullopt, 10, {0, 0, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0}, 7, 2, false,
     Handlers::logSense},
    {kSanitize, 0x01, 10, {0, 0xBF, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0}, 0, 0, false, Handlers::sanitize},
    {kSanitize, 0x02, 10, {0, 0xBF, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0}, 0, 0, false, Handlers::sanitize},
    {kSanitize, 0x03, 10, {0, 0xBF, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0}, 0, 0, false, Handlers::sanitize},
    {kSanitize, 0x1F, 10, {0, 0xBF, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0}, 0, 0, false, Handlers::sanitize},
    {0xA3, 0x0C, 12, {0, 0, 0x07, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}, 6, 4, false,
     Handlers::reportSupportedOperationCodes},
    {kWriteBuffer, 0x05, 10, {0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0}, 0, 0, false,
     Handlers::writeBuffer},
    {kWriteBuffer, 0x07, 10, {0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0}, 0, 0, false,
     Handlers::writeBuffer},
    {kWriteBuffer, 0x0A, 10, {0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0}, 0, 0, false,
     Handlers::writeEchoBuffer},
    {kWriteBuffer, 0x0D, 10, {0, 0xC0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0}, 0, 0, false,
     Handlers::writeBuffer},
    {kWriteBuffer, 0x0E, 10, {0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0}, 0, 0, false,
     Handlers::writeBuffer},
    {kWriteBuffer, 0x0F, 10, {0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0}, 0, 0, false,
     Handlers::writeBuffer},
    {kReadBuffer, 0x02, 10, {0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0}, 6, 3, false, Handlers::readBuffer},
    {kReadBuffer, 0x03, 10, {0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0}, 6, 3, false, Handlers::readBuffer},
    {kReadBuffer, 0x0A, 10, {0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0}, 6, 3, false, Handlers::readBuffer},
};
    return rows;
}

// Extended INQUIRY data: the download fields; head of queue, ordered and
// simple task attributes; LUICLR (a unit attention is cleared by the command
// that reports it).
std::optional<std::vector<uint8_t>> ScsiDisk::vpdPage(uint8_t code) const {
    if (code == kSanitizePage && hasInformationPage()) {
        return sanitizePage();
    }
    if (code == kBlockCharacteristicsPage && blockCharacteristicsPage_) {
        // Block device characteristics: the medium rotation rate at bytes 4-5.
        std::vector<uint8_t> page(64, 0);
        page[0] = deviceType() & 0x1F;
        page[1] = code;
        scsi::putBigEndian(page, 2, page.size() - 4, 2);
        scsi::putBigEndian(page, 4, rotationRate_, 2);
        return page;
    }
    if (code != 0x86) {
        return scsi::LogicalUnit::vpdPage(code);
    }
    std::vector<uint8_t> page(64, 0);
    page[0] = deviceType() & 0x1F;
    page[1] = code;
    scsi::putBigEndian(page, 2, page.size() - 4, 2);
    page[4] = static_cast<uint8_t>((extendedInquiry_.activateMicrocode & 0x03) << 6);  // ACTIVATE_MICROCODE
    page[5] = 0x07;  // HEADSUP, ORDSUP, SIMPSUP
    page[8] = 0x01;  // LUICLR
    page[12] = static_cast<uint8_t>((extendedInquiry_.poaSupported ? 0x80 : 0) |
                                    (extendedInquiry_.hraSupported ? 0x40 : 0));  // POA_SUP, HRA_SUP
    return page;
}

// A disk that sanitizes reports it there unless it was told not to; one
// given download fields reports those there.
bool ScsiDisk::hasInformationPage() const {
    return (!sanitizeActions_.empty() && sanitizePage_) || downloadPage_.has_value();
}

// The maker's sanitize and download information page: the methods the disk
// takes and its download fields.
std::vector<uint8_t> ScsiDisk::sanitizePage() const {
    std::vector<uint8_t> page =
        sanitizeInformationPage(sanitizePage_ ? sanitizeActions_ : std::vector<uint8_t>{}, sanitizeTimes_,
                                downloadPage_.value_or(DownloadCapabilities{}));
    page[0] = deviceType() & 0x1F;
    return page;
}

std::optional<scsi::Sense> ScsiDisk::standingCondition() const {
    switch (sanitizeState_.kind) {
    case SanitizeState::Kind::InProgress: {
        scsi::Sense sense = scsi::sense::condition(scsi::kNotReady, 0x04, 0x1B);  // SANITIZE IN PROGRESS
        sense.progress = sanitizeState_.progress;
        return sense;
    }
    case SanitizeState::Kind::Failed:
    case SanitizeState::Kind::FailedRestricted:
        return scsi::sense::condition(scsi::kMediumError, 0x31, 0x03);  // SANITIZE COMMAND FAILED
    case SanitizeState::Kind::None:
    case SanitizeState::Kind::Completed:
        break;
    }
    return std::nullopt;
}

std::vector<uint8_t> ScsiDisk::vpdPageCodes() const {
    std::vector<uint8_t> codes = {0x00, 0x80, 0x83, 0x86};
    if (blockCharacteristicsPage_) {
        codes.push_back(kBlockCharacteristicsPage);
    }
    if (hasInformationPage()) {
        codes.push_back(kSanitizePage);
    }
    return codes;
}

void ScsiDisk::onReset() {
    stopped_ = false;
    echo_.reset();
    if (auto activated = firmware_->onReset()) {
        identityLocked().revision = activated->revision;
    }
}

std::string ScsiDisk::revision() const { return identity().revision; }

std::optional<std::string> ScsiDisk::deferredRevision() const {
    std::lock_guard<std::mutex> guard(mutex_);
    if (auto image = firmware_->deferred()) {
        return image->revision;
    }
    return std::nullopt;
}

std::vector<uint8_t> ScsiDisk::savedImage() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return firmware_->saved();
}

} // namespace sim

#include "sim/ata_device.h"

#include "../firmware_download.h"
#include "platform/clock.h"
#include "registers.h"

namespace sim::ata {
namespace {

constexpr uint8_t kIdentifyDevice = 0xEC;
constexpr uint8_t kDownloadMicrocode = 0x92;
constexpr uint8_t kReadNativeMaxAddressExt = 0x27;
constexpr uint8_t kReadLogExt = 0x2F;
constexpr uint8_t kSmart = 0xB0;
constexpr uint8_t kSanitizeDevice = 0xB4;
constexpr uint8_t kDeviceReset = 0x08;

// ATA strings: two characters a word, the first in the high byte, padded with spaces.
void putString(std::vector<uint8_t>& out, size_t word, const std::string& text, size_t words) {
    for (size_t i = 0; i < 2 * words; ++i) {
        out[2 * word + (i ^ 1)] = i < text.size() ? static_cast<uint8_t>(text[i]) : ' ';
    }
}

} // namespace

Device::Device(Identity identity, std::vector<FirmwareImage> images)
    : identity_(std::move(identity)), firmware_(std::make_unique<FirmwareDownload>(std::move(images))) {}

Device::~Device() = default;

uint16_t nominalRotationRate(const Identity& identity) { return identity.solidState ? 1 : 7200; }

std::vector<uint8_t> Device::identifyData() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return identifyDevice().dataIn;
}

void Device::setRawIdentify(std::optional<std::vector<uint8_t>> bytes) {
    std::lock_guard<std::mutex> guard(mutex_);
    identity_.rawIdentify = std::move(bytes);
}

Identity Device::identity() const {
    std::lock_guard<std::mutex> guard(mutex_);
    Identity id = identity_;
    if (activationDue()) {
        id.firmware = activating_->revision;
    }
    return id;
}

bool Device::activationDue() const { return activating_ && GetTickCount64() >= activeAt_; }

void Device::settleActivation() {
    if (activationDue()) {
        identity_.firmware = activating_->revision;
        activating_.reset();
    }
}

void Device::activate(const FirmwareImage& image) {
    activating_ = image;
    activeAt_ = GetTickCount64() + identity_.activationMilliseconds;
    settleActivation();
}

void Device::reset() {
    std::lock_guard<std::mutex> guard(mutex_);
    resetLocked();
}

void Device::resetLocked() {
    if (activating_) {
        identity_.firmware = activating_->revision;
        activating_.reset();
    }
    if (auto deferred = firmware_->onReset()) {
        identity_.firmware = deferred->revision;
    }
}

Output Device::execute(const Input& in, const std::vector<uint8_t>& dataOut) {
    std::lock_guard<std::mutex> guard(mutex_);
    settleActivation();
    switch (in.command) {
    case kIdentifyDevice:
        return identifyDevice();
    case kDownloadMicrocode:
        return downloadMicrocode(in, dataOut);
    case kReadLogExt:
        return readLogExt(in);
    case kSmart:
        return smartReadLog(in);
    case kDeviceReset: {
        // The drive comes back as after a hard reset, its signature in the
        // registers: count and LBA (7:0) 1, diagnostics passed (error 1).
        resetLocked();
        Output o = done();
        o.error = 0x01;
        o.count = 1;
        o.lba = 1;
        return o;
    }
    case kSanitizeDevice:
        return sanitizeStatus(in);
    case kReadNativeMaxAddressExt: {
        // The last addressable sector, in the six LBA registers.
        Output o = done();
        o.lba = identity_.sectors - 1;
        o.device = 0x40;
        return o;
    }
    default:
        return aborted();
    }
}

Output Device::identifyDevice() const {
    if (identity_.rawIdentify) {
        Output given = done();
        given.dataIn = *identity_.rawIdentify;
        return given;
    }
    std::vector<uint8_t> d(kSector, 0);
    putWord(d, 0, 0x0040);  // fixed device, not removable
    putString(d, 10, identity_.serial, 10);
    putString(d, 23, identity_.firmware, 4);
    putString(d, 27, identity_.model, 20);
    putWord(d, 49, 0x0300);  // LBA and DMA
    putWord(d, 53, 0x0006);  // words 64-70 and 88 valid
    uint16_t sanitize = 0;
    constexpr uint16_t kMethodBits[] = {0, 0x4000, 0x8000, 0x2000};  // overwrite, block erase, crypto scramble
    for (uint8_t action : identity_.sanitizeActions) {
        if (action >= 1 && action <= 3) {
            sanitize |= 0x1000 | kMethodBits[action];  // with the SANITIZE feature set
        }
    }
    putWord(d, 59, sanitize);
    const uint64_t lba28 = std::min<uint64_t>(identity_.sectors, 0x0FFFFFFF);
    putWord(d, 60, static_cast<uint16_t>(lba28));
    putWord(d, 61, static_cast<uint16_t>(lba28 >> 16));
    putWord(d, 80, 0x01F0);  // ATA8-ACS to ACS-4
    putWord(d, 82, 0x0001);  // SMART, supported and enabled
    putWord(d, 85, 0x0001);
    const uint16_t wwn = identity_.worldWideName != 0 ? 0x0100 : 0;
    const uint16_t microcode = identity_.microcode.supported ? 0x0001 : 0;
    const uint16_t offsets = identity_.microcode.offsets ? 0x0010 : 0;
    putWord(d, 83, 0x4000 | 0x0400 | microcode);  // 48-bit addressing, DOWNLOAD MICROCODE
    putWord(d, 84, 0x4000 | 0x0020 | wwn);  // GPL
    putWord(d, 86, 0x0400 | microcode);
    putWord(d, 87, 0x4000 | 0x0020 | wwn);
    for (size_t i = 0; i < 4; ++i) {
        putWord(d, 100 + i, static_cast<uint16_t>(identity_.sectors >> (16 * i)));
        putWord(d, 108 + i, static_cast<uint16_t>(identity_.worldWideName >> (16 * (3 - i))));
    }
    putWord(d, 106, 0x4000);          // 512-byte logical sectors
    putWord(d, 119, 0x4000 | offsets);  // DOWNLOAD MICROCODE with offsets
    putWord(d, 120, 0x4000 | offsets);
    putWord(d, 217, nominalRotationRate(identity_));
    putWord(d, 234, 1);       // fewest blocks of a segment
    putWord(d, 235, 0xFFFF);  // most
    d[510] = 0xA5;            // integrity word: signature, then the checksum
    uint8_t sum = 0;
    for (size_t i = 0; i < 511; ++i) {
        sum = static_cast<uint8_t>(sum + d[i]);
    }
    d[511] = static_cast<uint8_t>(-sum);
    Output o = done();
    o.dataIn = std::move(d);
    return o;
}

// SANITIZE STATUS EXT (features 0): count bit 15 when the last sanitize
// completed without error, bit 14 and the progress in LBA (15:0) while one
// runs. A failed sanitize aborts the command with reason 1 (unsuccessful) in
// LBA (7:0); CLEAR SANITIZE OPERATION FAILED (count bit 0) clears the
// failure unless it was restricted. A drive without SANITIZE aborts.
Output Device::sanitizeStatus(const Input& in) {
    SanitizeState& state = identity_.sanitizeState;
    if (in.features != 0 || identity_.sanitizeActions.empty()) {
        return aborted();
    }
    if (state.kind == SanitizeState::Kind::Failed && (in.count & 0x0001) != 0) {
        state = SanitizeState{};
        return done();
    }
    Output o = done();
    switch (state.kind) {
    case SanitizeState::Kind::Failed:
    case SanitizeState::Kind::FailedRestricted:
        o = aborted();
        o.lba = 1;
        break;
    case SanitizeState::Kind::InProgress:
        o.count = 0x4000;
        o.lba = state.progress;
        break;
    case SanitizeState::Kind::Completed:
        o.count = 0x8000;
        break;
    case SanitizeState::Kind::None:
        break;
    }
    return o;
}

// The subcommand in the features register; the block count in count (7:0)
// and LBA (7:0); the buffer offset, in blocks, in LBA (23:8).
Output Device::downloadMicrocode(const Input& in, const std::vector<uint8_t>& dataOut) {
    const uint8_t subcommand = static_cast<uint8_t>(in.features);
    // A drive without DOWNLOAD MICROCODE, or without its offsets, takes none of the commands it lacks.
    const bool withOffsets = subcommand == 0x03 || subcommand == 0x0E || subcommand == 0x0F;
    if (!identity_.microcode.supported || (withOffsets && !identity_.microcode.offsets)) {
        return aborted();
    }
    const size_t blocks = (in.count & 0xFF) | (in.lba & 0xFF) << 8;
    const auto offset = static_cast<uint32_t>(((in.lba >> 8) & 0xFFFF) * kSector);
    // Activation (0x0F) carries no data.
    if (dataOut.size() != (subcommand == 0x0F ? 0 : blocks * kSector)) {
        return aborted();
    }
    FirmwareDownload::Outcome outcome;
    switch (subcommand) {
    case 0x07:  // the whole image, saved and activated
        outcome = firmware_->whole(offset, dataOut);
        break;
    case 0x03:  // segments, activated with the last one
        outcome = firmware_->segment(0x07, offset, dataOut);
        break;
    case 0x0E:  // segments, saved for a later activation
        outcome = firmware_->segment(0x0E, offset, dataOut);
        break;
    case 0x0F:
        outcome = firmware_->activateDeferred();
        break;
    default:
        return aborted();
    }
    if (outcome.refusal) {
        return aborted();
    }
    if (outcome.activated) {
        activate(*outcome.activated);
    }
    return done();
}

} // namespace sim::ata

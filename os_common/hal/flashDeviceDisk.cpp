/*
 * Decides how a physical drive may be flashed and checks its firmware afterwards. Drive attributes
 * give a mode bitmask, modesFromMask turns it into WRITE BUFFER modes in a per-interface order of
 * preference, and the activation or deferred-activation selection keeps those the drive and its
 * host controller allow, tagging each with its selection flag. supportsFlashKind and
 * getWriteBufferModes both run this pipeline. verifyFirmwareRevision polls the drive with ATA
 * IDENTIFY or INQUIRY until the reported revision equals the expected text.
 */
#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "os_common/generic/TextFunctions.h"
#include "os_common/hal/flashDevice.h"
#include "os_common/hal/storageApiInterface.h"
#include "platform/clock.h"

namespace hal {

namespace {

// Five attempts with a pause before each retry wait at most four seconds in total.
constexpr int kRevisionAttempts = 5;
constexpr uint32_t kRevisionRetryMs = 1000;

// WRITE BUFFER download modes.
constexpr uint8_t kModeDownloadSaveActivate = 0x05;
constexpr uint8_t kModeOffsetsSaveActivate = 0x07;
constexpr uint8_t kModeOffsetsSelectActivation = 0x0D;
constexpr uint8_t kModeOffsetsDeferActivate = 0x0E;

// Bits of a drive's mode mask.
constexpr uint32_t kMaskDeferredBase = 0x01;
// Modes 0x0E and 0x0D also require the deferred base bit; modes 0x07 and 0x05 need only their own
// bit.
constexpr uint32_t kMaskMode0E = 0x02;
constexpr uint32_t kMaskMode0D = 0x04;
constexpr uint32_t kMaskMode07 = 0x08;
constexpr uint32_t kMaskMode05 = 0x10;

bool has(uint32_t mask, uint32_t bits)
{
    // True only when every bit of bits is set: has(0x03, 0x03) holds, has(0x02, 0x03) does not.
    return (mask & bits) == bits;
}

void appendOnce(std::vector<uint8_t>& modes, uint8_t mode)
{
    // A repeated mode keeps its first position, so the order of preference is preserved.
    if (std::find(modes.begin(), modes.end(), mode) == modes.end()) {
        modes.push_back(mode);
    }
}

}  // namespace

// The interface and media codes of a drive, from its interface attribute.
static std::pair<uint32_t, uint32_t> driveCodes(StorageApiInterface* api, const std::string& id)
{
    using Disk = FlashDevice::Disk;
    // Without an interface, and for any interface text not in the table, the drive counts as other
    // interface and other media.
    if (api == nullptr) {
        return {Disk::kInterfaceOther, Disk::kMediaOther};
    }
    const std::string value = api->getAttribute(id, api->PhysicalDriveAttrInterface);
    const std::pair<const std::string*, std::pair<uint32_t, uint32_t>> table[] = {
        {&api->PhysicalDriveAttrInterfaceValueSAS, {Disk::kInterfaceSas, Disk::kMediaRotating}},
        {&api->PhysicalDriveAttrInterfaceValueSSSAS, {Disk::kInterfaceSas, Disk::kMediaSolidState}},
        {&api->PhysicalDriveAttrInterfaceValueSATA, {Disk::kInterfaceSata, Disk::kMediaRotating}},
        {&api->PhysicalDriveAttrInterfaceValueSSSATA, {Disk::kInterfaceSata, Disk::kMediaSolidState}},
        {&api->PhysicalDriveAttrInterfaceValueNVME, {Disk::kInterfaceNvme, Disk::kMediaSolidState}},
    };
    for (const auto& [text, codes] : table) {
        if (value == *text) {
            return codes;
        }
    }
    return {Disk::kInterfaceOther, Disk::kMediaOther};
}

uint32_t FlashDevice::Disk::getInterfaceCode() const
{
    return driveCodes(hwInterface, id).first;
}

uint32_t FlashDevice::Disk::getMediaCode() const
{
    return driveCodes(hwInterface, id).second;
}

bool FlashDevice::Disk::matches(uint32_t mask) const
{
    const uint32_t interfaceCode = getInterfaceCode();
    const uint32_t mediaCode = getMediaCode();
    // Bits 0x01 to 0x08 are checked against the interface code and 0x10 to 0x40 against the media
    // code; since each code is one bit, a mask with two interface bits never matches. For example,
    // a SATA solid-state drive (0x04, 0x20) matches 0x24 and 0x04 but not 0x44, and mask 0 matches
    // any drive.
    for (uint32_t bit = 0x01; bit <= 0x40; bit <<= 1) {
        if ((mask & bit) == 0) {
            continue;
        }
        const uint32_t code = bit <= 0x08 ? interfaceCode : mediaCode;
        if (code != bit) {
            return false;
        }
    }
    return true;
}

bool FlashDevice::Disk::isSataBehindHba() const
{
    // The host must be a generic or CSMI host bus adapter; a drive with no host never qualifies.
    return matches(kInterfaceSata) && host != nullptr &&
           (host->isDeviceType(DeviceTypeGenericHba) || host->isDeviceType(DeviceTypeCsmiHba));
}

bool FlashDevice::Disk::supportsDirectFlash(int32_t kind) const
{
    if (hwInterface == nullptr || getDeviceType() == DeviceTypePhysicalDrive4kn) {
        return false;
    }
    // The host must be a Ctrl that itself allows direct flash for this kind, so a drive under an
    // adapter, or with no host, is refused.
    const auto* controller = dynamic_cast<const FlashDevice::Ctrl*>(host);
    if (controller == nullptr || !controller->supportsDirectFlash(kind)) {
        return false;
    }
    const StorageApiInterface& api = *hwInterface;
    const std::string driveType = getAttribute(api.PhysicalDriveAttrType);
    if (driveType == api.PhysicalDriveAttrTypeValue4kn || driveType == api.PhysicalDriveAttrTypeValueHba ||
        driveType == api.PhysicalDriveAttrTypeValuePendingHba) {
        return false;
    }
    const bool unassigned = driveType == api.PhysicalDriveAttrTypeValueUnassigned;
    // Only port associates count: a port in, or pending, HBA mode refuses any drive, and a mixed
    // port refuses only unassigned drives.
    for (const DeviceBase* associate : associates) {
        if (!associate->isDeviceType(DeviceTypePort)) {
            continue;
        }
        const std::string mode = associate->getAttribute(api.PortAttrMode);
        const std::string pending = associate->getAttribute(api.PortAttrPendingMode);
        if (mode == api.PortAttrModeValueHba || pending == api.PortAttrPendingModeValueHba) {
            return false;
        }
        if (unassigned && (mode == api.PortAttrModeValueMixed || pending == api.PortAttrPendingModeValueMixed)) {
            return false;
        }
    }
    return true;
}

bool FlashDevice::Disk::supportsFlashKind(int32_t kind) const
{
    return hwInterface != nullptr && (kind == FlashKindImmediate || kind == FlashKindDeferred) &&
           countWriteBufferModes(kind) >= 1;
}

uint32_t FlashDevice::Disk::countWriteBufferModes(int32_t kind) const
{
    std::vector<WriteBufferModeEntry> modes;
    // The boolean answer is dropped; the vector size alone is the count.
    collectWriteBufferModes(kind, modes);
    return static_cast<uint32_t>(modes.size());
}

bool FlashDevice::Disk::getWriteBufferModes(std::vector<WriteBufferModeEntry>& modes) const
{
    // Uses the stored kind; while it is still FlashKindNone the candidates come from the full
    // mask, as for the deferred kind.
    return collectWriteBufferModes(flashKind, modes);
}

bool FlashDevice::Disk::collectWriteBufferModes(int32_t kind, std::vector<WriteBufferModeEntry>& modes) const
{
    modes.clear();
    if (hwInterface == nullptr) {
        return false;
    }
    const std::vector<uint8_t> candidates = collectCandidateModes(kind);
    if (candidates.empty()) {
        return false;
    }
    // Immediate requests, and deferred ones whose controller permits direct deferred flash, go
    // through activation selection with flag 0; other deferred requests, FlashKindNone included,
    // use deferred-activation selection with flag 1.
    if (kind == FlashKindImmediate || supportsDirectFlash(FlashKindDeferred)) {
        selectActivationModes(kind, candidates, modes);
    } else {
        selectDeferredActivationModes(candidates, modes);
    }
    return !modes.empty();
}

uint32_t FlashDevice::Disk::buildModeMask(bool full) const
{
    // Both attributes are decimal text; the full mask ors the supported modes into the fast ones.
    uint32_t mask = static_cast<uint32_t>(stringToInt(getAttribute(hwInterface->PhysicalDriveAttrFastWrBufModes), 10));
    if (full) {
        mask |= static_cast<uint32_t>(stringToInt(getAttribute(hwInterface->PhysicalDriveAttrSuppWrBufModes), 10));
    }
    return mask;
}

std::vector<uint8_t> FlashDevice::Disk::collectCandidateModes(int32_t kind) const
{
    const StorageApiInterface& api = *hwInterface;
    if (kind != FlashKindImmediate) {
        return modesFromMask(buildModeMask(true));
    }
    // A physical drive flashed immediately needs a Ctrl host; through direct flash it also needs
    // both the drive's and the controller's immediate attributes at "1", else it has no
    // candidates. Without direct flash it falls through to the general rule below.
    if (getDeviceType() == DeviceTypePhysicalDrive) {
        const auto* controller = dynamic_cast<const FlashDevice::Ctrl*>(host);
        if (controller == nullptr) {
            return {};
        }
        if (supportsDirectFlash(FlashKindImmediate)) {
            if (getAttribute(api.PhysicalDriveAttrImmediate) == "1" &&
                controller->getAttribute(api.CtrlAttrImmediate) == "1") {
                return modesFromMask(buildModeMask(true));
            }
            return {};
        }
    }
    // An NVMe drive's driver turns the download into the drive's firmware
    // commands and commits the image at once, so every mode it has activates
    // immediately.
    return modesFromMask(
        buildModeMask(getAttribute(api.PhysicalDriveAttrTFWDL) == "1" || matches(kInterfaceNvme)));
}

std::vector<uint8_t> FlashDevice::Disk::modesFromMask(uint32_t mask) const
{
    std::vector<uint8_t> modes;
    // Order of preference per interface: SAS gives 0x0E, 0x0D, 0x07, 0x05; NVMe gives 0x0E, 0x05;
    // others give 0x05, 0x0E, 0x07. For example, a SAS mask 0x1B yields 0x0E, 0x07, 0x05, with
    // 0x0D left out because bit 0x04 is clear.
    switch (getInterfaceCode()) {
    case kInterfaceSas:
        if (has(mask, kMaskDeferredBase | kMaskMode0E)) {
            appendOnce(modes, kModeOffsetsDeferActivate);
        }
        if (has(mask, kMaskDeferredBase | kMaskMode0D)) {
            appendOnce(modes, kModeOffsetsSelectActivation);
        }
        if (has(mask, kMaskMode07)) {
            appendOnce(modes, kModeOffsetsSaveActivate);
        }
        if (has(mask, kMaskMode05)) {
            appendOnce(modes, kModeDownloadSaveActivate);
        }
        break;
    case kInterfaceNvme:
        if (has(mask, kMaskDeferredBase | kMaskMode0E)) {
            appendOnce(modes, kModeOffsetsDeferActivate);
        }
        if (has(mask, kMaskMode05)) {
            appendOnce(modes, kModeDownloadSaveActivate);
        }
        break;
    default:
        // SATA and other drives never get mode 0x0D.
        if (has(mask, kMaskMode05)) {
            appendOnce(modes, kModeDownloadSaveActivate);
        }
        // Here a 0x0D capability yields mode 0x0E too: a mask of 0x05 gives only 0x0E.
        if (has(mask, kMaskDeferredBase | kMaskMode0E) || has(mask, kMaskDeferredBase | kMaskMode0D)) {
            appendOnce(modes, kModeOffsetsDeferActivate);
        }
        if (has(mask, kMaskMode07)) {
            appendOnce(modes, kModeOffsetsSaveActivate);
        }
        break;
    }
    return modes;
}

void FlashDevice::Disk::selectActivationModes(int32_t kind, const std::vector<uint8_t>& candidates,
                                              std::vector<WriteBufferModeEntry>& modes) const
{
    const StorageApiInterface& api = *hwInterface;
    for (uint8_t mode : candidates) {
        switch (mode) {
        // Modes 0x0D and 0x0E are always kept, with flag 0 and no mode-specific bits.
        case kModeOffsetsSelectActivation:
        case kModeOffsetsDeferActivate:
            modes.push_back({0, mode, 0});
            break;
        case kModeDownloadSaveActivate:
        case kModeOffsetsSaveActivate: {
            // Drives that activate new microcode only after a later event are
            // not flashed immediately with these modes.
            const std::string spcRevision = getAttribute(api.PhysicalDriveAttrSPCRev);
            const std::string activate = getAttribute(api.PhysicalDriveAttrActivateUcode);
            // SATA drives, SPC revision "5", or revision "6" with activate "1" or "0" qualify; a
            // deferred request through a direct-flash controller keeps the modes regardless. For
            // example, an immediate request to a SAS drive with revision "6" and activate "2"
            // drops 0x05 and 0x07.
            const bool activatesNow = getInterfaceCode() == kInterfaceSata || spcRevision == "5" ||
                                      (spcRevision == "6" && (activate == "1" || activate == "0"));
            if (activatesNow || (kind == FlashKindDeferred && supportsDirectFlash(FlashKindDeferred))) {
                modes.push_back({0, mode, 0});
            }
            break;
        }
        default:
            break;
        }
    }
}

void FlashDevice::Disk::selectDeferredActivationModes(const std::vector<uint8_t>& candidates,
                                                      std::vector<WriteBufferModeEntry>& modes) const
{
    const StorageApiInterface& api = *hwInterface;
    // Entries follow the candidate order, so the preference set by modesFromMask carries into the
    // result.
    for (uint8_t mode : candidates) {
        switch (mode) {
        case kModeDownloadSaveActivate:
        case kModeOffsetsSaveActivate:
            // The drive activates downloaded microcode at its next reset or power-on.
            if (getAttribute(api.PhysicalDriveAttrSPCRev) == "6" &&
                getAttribute(api.PhysicalDriveAttrActivateUcode) == "2") {
                // Only revision "6" with activate "2" qualifies, the revision "6" case that
                // activation selection leaves out.
                modes.push_back({1, mode, 0});
            }
            break;
        case kModeOffsetsSelectActivation:
            // Activate at power-on and at hard reset.
            if (getAttribute(api.PhysicalDriveAttrPOA_SUP) == "1" && getAttribute(api.PhysicalDriveAttrHRA_SUP) == "1") {
                modes.push_back({1, mode, 6});
            }
            break;
        case kModeOffsetsDeferActivate:
            // Mode 0x0E is kept for every drive except SATA ones.
            if (!matches(kInterfaceSata)) {
                modes.push_back({1, mode, 0});
            }
            break;
        default:
            break;
        }
    }
}

bool FlashDevice::Disk::verifyFirmwareRevision(std::string expected)
{
    if (hwInterface == nullptr) {
        return false;
    }
    const bool sata = matches(kInterfaceSata);
    for (int attempt = 0; attempt < kRevisionAttempts; ++attempt) {
        if (attempt > 0) {
            // The pause comes only before a retry, so a match on the first read returns at once.
            Sleep(kRevisionRetryMs);
        }
        if (sata ? revisionMatchesAta(expected) : revisionMatchesScsi(expected)) {
            return true;
        }
    }
    return false;
}

bool FlashDevice::Disk::revisionMatchesAta(const std::string& expected) const
{
    constexpr size_t kRevisionOffset = 46;
    constexpr size_t kRevisionLength = 8;
    std::array<uint8_t, 512> identify{};
    uint32_t size = static_cast<uint32_t>(identify.size());
    if (!hwInterface->ATA_IdentifyDevice(id, identify.data(), size)) {
        return false;
    }
    // The firmware revision words are stored in ATA byte order.
    for (size_t i = kRevisionOffset; i < kRevisionOffset + kRevisionLength; i += 2) {
        // Swapping each two-byte word puts the eight bytes in text order.
        std::swap(identify[i], identify[i + 1]);
    }
    const std::string field(reinterpret_cast<const char*>(&identify[kRevisionOffset]), kRevisionLength);
    // expected must be a prefix of the eight-byte field and the rest must be spaces: a field "AB12
    // " matches "AB12" but not "AB1", whose remainder starts with "2".
    if (expected.size() > kRevisionLength || field.compare(0, expected.size(), expected) != 0) {
        return false;
    }
    return field.find_first_not_of(' ', expected.size()) == std::string::npos;
}

bool FlashDevice::Disk::revisionMatchesScsi(const std::string& expected) const
{
    constexpr size_t kRevisionOffset = 32;
    constexpr size_t kRevisionLength = 4;
    std::array<uint8_t, 95> inquiry{};
    uint32_t size = static_cast<uint32_t>(inquiry.size());
    if (!hwInterface->SCSI_Inquiry(id, inquiry.data(), size)) {
        return false;
    }
    // INQUIRY pads its product revision level with spaces.
    std::string wanted = expected.substr(0, kRevisionLength);
    // expected is cut or space-padded to four bytes, so "AB1" compares as "AB1 " and "ABCDE" as
    // "ABCD".
    wanted.resize(kRevisionLength, ' ');
    return std::memcmp(wanted.data(), &inquiry[kRevisionOffset], kRevisionLength) == 0;
}

} // namespace hal

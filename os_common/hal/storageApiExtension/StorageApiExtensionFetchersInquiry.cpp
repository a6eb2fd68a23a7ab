// A drive's identity as its own replies give it (SCSI version, vendor,
// firmware revision) and the activation abilities of its SCSI pages: the
// extended INQUIRY data and the maker's download mode page.
#include <array>

#include "os_common/hal/deviceBase.h"
#include "os_common/hal/storageApiExtension/StorageApiExtension.h"
#include "os_common/hal/storageApiExtension/StorageApiExtensionFetchers.h"
#include "os_common/hal/storageApiVelk/StorageApiVelk.h"

namespace hal {

namespace {

constexpr uint32_t kInquirySize = 95;
constexpr size_t kVersionByte = 2;
constexpr size_t kVendorAt = 8;
constexpr size_t kVendorLength = 8;
constexpr size_t kRevisionAt = 32;
constexpr size_t kRevisionLength = 4;

// The vendor fields of the maker's drives, and of the SATA and NVMe drives
// the maker ships under their interface's name.
constexpr const char* kMakerVendors[] = {"XQ", "XQM", "ATA", "NVME"};

constexpr uint32_t kIdentifyDeviceSize = 512;
constexpr size_t kAtaFirmwareAt = 46;  // words 23 to 26
constexpr size_t kAtaFirmwareLength = 8;

constexpr uint8_t kExtendedInquiryPage = 0x86;
constexpr uint32_t kExtendedInquirySize = 64;

constexpr uint8_t kDownloadModePage = 0x09;
constexpr uint32_t kDownloadModeSize = 24;
constexpr size_t kDownloadModeByte = 22;  // bit 7 TFWDL, bit 6 FFWDL

// The vendor field cut at its first NUL and stripped of trailing white space.
std::string comparableVendor(const std::string& field)
{
    std::string vendor = field.substr(0, field.find('\0'));
    const size_t end = vendor.find_last_not_of(" \t\r\n\f\v");
    vendor.erase(end == std::string::npos ? 0 : end + 1);
    return vendor;
}

bool isMakerVendor(const std::string& field)
{
    const std::string vendor = comparableVendor(field);
    for (const char* maker : kMakerVendors) {
        if (vendor == maker) return true;
    }
    return false;
}

} // namespace

template <class Bridge>
void StorageApiExtension<Bridge>::fetchInquiryAttributes(const std::string& id, const std::string& identifier)
{
    using namespace fetchers;
    logFetching(identifier);
    // SATA drives of a host bus adapter: the revision as the drive itself
    // reports it, which the translated INQUIRY may shorten.
    if (this->deviceKind(this->getAttribute(id, this->AttrType)) == DeviceTypeNonKorvexDrive &&
        driveFamily(*this, id) == DriveFamily::Sata) {
        fetchAtaFirmwareRevision(id);
    }
    std::map<std::string, std::string>& values = this->attributeCache[id];
    std::array<uint8_t, kInquirySize> inquiry{};
    uint32_t size = kInquirySize;
    if (this->readOrKeepRefusal(id, {&this->PhysicalDriveAttrSPCRev, &this->PhysicalDriveAttrVendor},
                                [&] { return this->SCSI_Inquiry(id, inquiry.data(), size); })) {
        // A field the drive did not move is not its answer (a whole reply
        // holds its additional length, and so the version byte).
        const auto moved = [size](size_t at, size_t length) { return at + length <= size; };
        const char* text = reinterpret_cast<const char*>(inquiry.data());
        values[this->PhysicalDriveAttrSPCRev] = std::to_string(inquiry[kVersionByte]);
        std::string& firmware = values[this->PhysicalDriveAttrFirmware];
        if (firmware.empty() && moved(kRevisionAt, kRevisionLength)) {
            firmware.assign(text + kRevisionAt, kRevisionLength);
        }
        if (moved(kVendorAt, kVendorLength)) {
            const std::string vendor(text + kVendorAt, kVendorLength);
            values[this->PhysicalDriveAttrVendor] =
                isMakerVendor(vendor) ? this->PhysicalDriveAttrVendorValueXQ : vendor;
        }
    }
    std::string& firmware = values[this->PhysicalDriveAttrFirmware];
    if (firmware.empty()) firmware = Bridge::getAttribute(id, this->PhysicalDriveAttrFirmware);
}

template <class Bridge>
void StorageApiExtension<Bridge>::fetchAtaFirmwareRevision(const std::string& id)
{
    std::array<uint8_t, kIdentifyDeviceSize> identify{};
    uint32_t size = kIdentifyDeviceSize;
    std::string firmware;
    if (this->ATA_IdentifyDevice(id, identify.data(), size)) {
        // ATA strings hold two characters a word, the first in the high byte.
        for (size_t at = kAtaFirmwareAt; at < kAtaFirmwareAt + kAtaFirmwareLength; at += 2) {
            for (const uint8_t character : {identify[at + 1], identify[at]}) {
                if (character != ' ') firmware += static_cast<char>(character);
            }
        }
    }
    this->attributeCache[id][this->PhysicalDriveAttrFirmware] = firmware;
}

template <class Bridge>
void StorageApiExtension<Bridge>::fetchDownloadModePage(const std::string& id, const std::string& identifier)
{
    using namespace fetchers;
    if (driveFamily(*this, id) != DriveFamily::Sas) return;
    logFetching(identifier);
    std::array<uint8_t, kDownloadModeSize> page{};
    if (!this->readOrKeepRefusal(id, {&this->PhysicalDriveAttrFFWDL, &this->PhysicalDriveAttrTFWDL}, [&] {
            return this->SCSI_ModeSense(id, kDownloadModePage, 0, page.data(), kDownloadModeSize);
        })) {
        return;
    }
    std::map<std::string, std::string>& values = this->attributeCache[id];
    values[this->PhysicalDriveAttrFFWDL] = flagText(bitSet(page.data(), kDownloadModeByte, 6));
    values[this->PhysicalDriveAttrTFWDL] = flagText(bitSet(page.data(), kDownloadModeByte, 7));
}

template <class Bridge>
void StorageApiExtension<Bridge>::fetchExtendedInquiry(const std::string& id, const std::string& identifier)
{
    using namespace fetchers;
    const DriveFamily family = driveFamily(*this, id);
    if (family != DriveFamily::Sas && family != DriveFamily::Nvme) return;
    logFetching(identifier);
    std::array<uint8_t, kExtendedInquirySize> page{};
    if (!this->readOrKeepRefusal(
            id,
            {&this->PhysicalDriveAttrActivateUcode, &this->PhysicalDriveAttrPOA_SUP, &this->PhysicalDriveAttrHRA_SUP},
            [&] { return this->SCSI_InquiryVPD(id, kExtendedInquiryPage, page.data(), kExtendedInquirySize); })) {
        return;
    }
    std::map<std::string, std::string>& values = this->attributeCache[id];
    values[this->PhysicalDriveAttrActivateUcode] = std::to_string(page[4] >> 6);
    values[this->PhysicalDriveAttrPOA_SUP] = flagText(bitSet(page.data(), 12, 7));
    values[this->PhysicalDriveAttrHRA_SUP] = flagText(bitSet(page.data(), 12, 6));
}

template void StorageApiExtension<StorageApiVelk>::fetchInquiryAttributes(const std::string&, const std::string&);
template void StorageApiExtension<StorageApiVelk>::fetchAtaFirmwareRevision(const std::string&);
template void StorageApiExtension<StorageApiVelk>::fetchDownloadModePage(const std::string&, const std::string&);
template void StorageApiExtension<StorageApiVelk>::fetchExtendedInquiry(const std::string&, const std::string&);

} // namespace hal

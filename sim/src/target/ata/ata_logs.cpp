// The logs of the ATA command set: READ LOG EXT and SMART READ LOG, each
// through its own log directory, and the logs the drive keeps.
#include <algorithm>
#include <set>

#include "registers.h"
#include "sim/ata_device.h"

namespace sim::ata {
namespace {

constexpr uint8_t kDirectory = 0x00;
constexpr uint8_t kIdentifyDeviceData = 0x30;
constexpr uint8_t kSanitizeLog = 0xD0;
constexpr uint8_t kWearLog = 0xB6;
constexpr uint8_t kSmartReadLog = 0xD5;
// The pages of the IDENTIFY DEVICE data log: the list of pages, a copy of
// the IDENTIFY DEVICE data and the supported capabilities.
constexpr uint8_t kIdentifyPages[] = {0x00, 0x01, 0x03};
constexpr size_t kIdentifyPageCount = 4;

std::vector<uint8_t> directoryPage(const LogDirectory& directory) {
    std::vector<uint8_t> page(kSector, 0);
    putWord(page, 0, directory.version);
    for (const auto& [address, pages] : directory.entries) {
        putWord(page, address, pages);
    }
    return page;
}

// Pages `first` to `first` + `count` - 1 of a log; aborted for none, or for
// pages past its end.
Output pagesOf(const std::vector<uint8_t>& log, size_t first, size_t count) {
    const size_t pages = log.size() / kSector;
    if (count == 0 || first >= pages || count > pages - first) {
        return aborted();
    }
    Output o = done();
    const auto from = log.begin() + static_cast<std::ptrdiff_t>(first * kSector);
    o.dataIn.assign(from, from + static_cast<std::ptrdiff_t>(count * kSector));
    return o;
}

} // namespace

// READ LOG EXT: the log address in LBA (7:0), the first page in LBA (15:8)
// and LBA (39:32), the page count in the count register.
Output Device::readLogExt(const Input& in) const {
    const auto address = static_cast<uint8_t>(in.lba);
    const size_t page = ((in.lba >> 8) & 0xFF) | ((in.lba >> 32) & 0xFF) << 8;
    return pagesOf(listedLog(identity_.gplDirectory, address), page, in.count);
}

// SMART READ LOG (SMART, features 0xD5): the log address in LBA (7:0), the
// page count in count (7:0), from page 0; LBA (23:8) holds the SMART
// signature 0xC24F. Another SMART feature, or no signature, aborts.
Output Device::smartReadLog(const Input& in) const {
    constexpr uint64_t kSignature = 0xC24F;
    if (static_cast<uint8_t>(in.features) != kSmartReadLog || ((in.lba >> 8) & 0xFFFF) != kSignature) {
        return aborted();
    }
    return pagesOf(listedLog(identity_.smartDirectory, static_cast<uint8_t>(in.lba)), 0, in.count & 0xFF);
}

LogDirectory Device::directory(const std::optional<LogDirectory>& described) const {
    if (described) {
        return *described;
    }
    LogDirectory kept;
    std::set<uint8_t> addresses{kIdentifyDeviceData, kSanitizeLog, kWearLog};
    for (const auto& [address, bytes] : identity_.rawLogs) {
        addresses.insert(address);
    }
    for (uint8_t address : addresses) {
        if (const size_t pages = logPages(address).size() / kSector; pages != 0) {
            kept.entries[address] = static_cast<uint16_t>(pages);
        }
    }
    return kept;
}

std::vector<uint8_t> Device::listedLog(const std::optional<LogDirectory>& described, uint8_t address) const {
    const LogDirectory listed = directory(described);
    if (address == kDirectory) {
        return directoryPage(listed);
    }
    const auto entry = listed.entries.find(address);
    if (entry == listed.entries.end()) {
        return {};
    }
    std::vector<uint8_t> log = logPages(address);
    log.resize(entry->second * kSector, 0);
    return log;
}

// A log given as bytes, in whole pages; else the IDENTIFY DEVICE data log
// (0x30), and the sanitize and download information (0xD0, page 0 laid out
// as a SCSI disk's VPD page 0xD0) and wear (0xB6) logs of a drive that keeps
// them. Empty for any other address.
std::vector<uint8_t> Device::logPages(uint8_t address) const {
    std::vector<uint8_t> log;
    if (const auto raw = identity_.rawLogs.find(address); raw != identity_.rawLogs.end()) {
        log = raw->second;
        log.resize((log.size() + kSector - 1) / kSector * kSector, 0);
    } else if (address == kWearLog && identity_.wearLog) {
        log = scsi::wearRecord(*identity_.wearLog, kSector);
    } else if (address == kSanitizeLog && (identity_.sanitizeLog || identity_.downloadPage)) {
        const std::vector<uint8_t> none;
        log = sanitizeInformationPage(identity_.sanitizeLog ? identity_.sanitizeActions : none, {},
                                      identity_.downloadPage.value_or(DownloadCapabilities{}));
        log.resize(kSector, 0);
    } else if (address == kIdentifyDeviceData) {
        log.assign(kIdentifyPageCount * kSector, 0);
        // Page 0: the header qword (revision 1, page 0, valid), the number
        // of entries, then the page numbers.
        putWord(log, 0, 0x0001);
        log[7] = 0x80;
        log[8] = sizeof kIdentifyPages;
        std::copy(std::begin(kIdentifyPages), std::end(kIdentifyPages), log.begin() + 9);
        const std::vector<uint8_t> identify = identifyDevice().dataIn;
        std::copy(identify.begin(), identify.end(), log.begin() + kSector);
        const std::vector<uint8_t> capabilities = supportedCapabilitiesPage();
        std::copy(capabilities.begin(), capabilities.end(), log.begin() + 3 * kSector);
    }
    return log;
}

// Page 3: the header qword (revision 1, page 3, valid), the supported
// capabilities qword (valid) and at byte 16 the download-microcode
// quadword: bit 63 valid, bits 34 to 32 the ways of downloading, the most
// and fewest blocks of a segment in bits 31:16 and 15:0 (IDENTIFY DEVICE
// words 235 and 234).
std::vector<uint8_t> Device::supportedCapabilitiesPage() const {
    const MicrocodeReport& m = identity_.microcode;
    std::vector<uint8_t> page(kSector, 0);
    putWord(page, 0, 0x0001);
    page[2] = 0x03;
    page[7] = 0x80;
    page[15] = 0x80;
    putWord(page, 8, 1);
    putWord(page, 9, 0xFFFF);
    page[20] = static_cast<uint8_t>((m.offsetsDeferred ? 0x04 : 0) | (m.immediate ? 0x02 : 0) |
                                    (m.offsetsImmediate ? 0x01 : 0));
    page[23] = m.valid ? 0x80 : 0;
    return page;
}

} // namespace sim::ata

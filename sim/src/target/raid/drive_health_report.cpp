// A physical drive's health and security in its controller's IDENTIFY
// PHYSICAL DRIVE reply (temperatures, wear, authentication, encryption and
// how the host sees it), and its SENSE MNP STATISTICS counters.
#include <algorithm>

#include "../../scsi/bytes.h"
#include "sim/ciss_drive_report.h"

namespace sim {
namespace {

constexpr size_t kMnpStatisticsSize = 512;
constexpr size_t kKeyName = 1868;
constexpr size_t kKeyNameWidth = 64;

uint32_t bitIf(bool set, unsigned bit) { return set ? 1u << bit : 0u; }

} // namespace

void putDriveHealth(const CissDriveReport& report, std::vector<uint8_t>& identify) {
    identify[1792] = report.temperature;
    identify[1793] = report.temperatureThreshold;
    identify[1794] = report.maximumTemperature;
    scsi::putLittleEndian(identify, 1858, report.powerOnHours, 2);
    scsi::putLittleEndian(identify, 1860, (report.ssdUsage & 0x7FFFu) | bitIf(report.wearLogFull, 15), 2);
    identify[1862] = report.driveAuthentication;
    identify[1863] = report.carrierAuthentication;
    identify[1864] = report.carrierApplicationVersion;
    identify[1865] = report.carrierBootloaderVersion;
    identify[1867] = report.keyFlags;
    for (size_t i = 0; i < kKeyNameWidth; ++i) {
        identify[kKeyName + i] = i < report.keyName.size() ? static_cast<uint8_t>(report.keyName[i]) : 0;
    }
    scsi::setLittleEndianBits(identify, 1932,
                              bitIf(report.encrypted, 1) | bitIf(report.maskedFromHba, 7) |
                                  bitIf(report.reportedToHost, 8) | bitIf(report.reportedToHostExtended, 14));
    scsi::putLittleEndian(identify, 1938, bitIf(report.volatileKeys, 3) | bitIf(report.volatileKeysBackedUp, 4), 2);
}

std::vector<uint8_t> mnpStatisticsReply(const CissDriveReport& report) {
    std::vector<uint8_t> reply(kMnpStatisticsSize, 0);
    if (!report.mnpCounters) {
        return reply;
    }
    for (const CissMnpCounter& counter : kMnpCounters) {
        const auto given = report.mnpCounters->find(counter.name);
        const uint64_t value = given != report.mnpCounters->end() ? given->second : mnpAllOnes(counter.width);
        scsi::putLittleEndian(reply, counter.offset, value, counter.width);
    }
    return reply;
}

} // namespace sim

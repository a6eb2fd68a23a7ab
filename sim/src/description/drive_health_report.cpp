// The health and security fields of a physical drive's "report", and its
// "mnpStatistics".
#include "storage_fields.h"

namespace sim::description {
namespace {

// Each counter given holds its value; the reply leaves the others unreported.
std::map<std::string, uint64_t> readMnpCounters(const Value& v) {
    std::map<std::string, uint64_t> counters;
    v.object([&](Object& o) {
        for (const CissMnpCounter& counter : kMnpCounters) {
            o.optional(counter.name, [&](const Value& f) {
                counters[counter.name] = f.integer<uint64_t>(0, mnpAllOnes(counter.width));
            });
        }
    });
    return counters;
}

} // namespace

void readDriveHealth(Object& o, CissDriveReport& report) {
    o.field("temperature", report.temperature);
    o.field("temperatureThreshold", report.temperatureThreshold);
    o.field("maximumTemperature", report.maximumTemperature);
    o.field("powerOnHours", report.powerOnHours);
    o.field("ssdUsage", report.ssdUsage, uint16_t{0}, uint16_t{0x7FFF});
    o.field("wearLogFull", report.wearLogFull);
    o.field("driveAuthentication", report.driveAuthentication);
    o.field("carrierAuthentication", report.carrierAuthentication);
    o.field("carrierApplicationVersion", report.carrierApplicationVersion);
    o.field("carrierBootloaderVersion", report.carrierBootloaderVersion);
    o.field("keyFlags", report.keyFlags);
    o.optional("keyName", [&](const Value& f) { report.keyName = readText(f, 64); });
    o.field("encrypted", report.encrypted);
    o.field("maskedFromHba", report.maskedFromHba);
    o.field("reportedToHost", report.reportedToHost);
    o.field("reportedToHostExtended", report.reportedToHostExtended);
    o.field("volatileKeys", report.volatileKeys);
    o.field("volatileKeysBackedUp", report.volatileKeysBackedUp);
    o.optional("mnpStatistics", [&](const Value& f) { report.mnpCounters = readMnpCounters(f); });
}

} // namespace sim::description

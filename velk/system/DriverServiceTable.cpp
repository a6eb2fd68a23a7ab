/*
 * Builds the service-name-to-adapter-type map once, from a fixed array, on the first call, and
 * hands out that same read-only map on every later call.
 */
#include "velk/system/DriverServiceTable.h"

namespace Core::SysMod {

namespace {

using namespace Interface::SysMod::Discovery;

struct DriverService {
    const char* name;
    EnStorageAdapterType type;
};

// In the order they are inserted.
constexpr DriverService DriverServices[] = {
    {"XQCISSS2", StorageAdapterCISS}, {"XQCISSS3", StorageAdapterCISS}, {"XQAHCISR", StorageAdapterCISS},
    {"XQSA2", StorageAdapterCISS},    {"XQSA3", StorageAdapterCISS},    {"QUARNE", StorageAdapterCISS},
    {"QUARNEA", StorageAdapterCISS},  {"XQSAMD", StorageAdapterCISS},   {"XQCISSS", StorageAdapterCISS},
    {"ARCHBA", StorageAdapterSIS},    {"LSI_SAS2", StorageAdapterCSMIHBA}, {"PMCPQIS", StorageAdapterPQI},
    {"SMARTPQI", StorageAdapterPQI},  {"IANVME", StorageAdapterNVMe},   {"NVME", StorageAdapterNVMe},
    {"STORNVME", StorageAdapterNVMe},
};

DriverServiceMap makeTable()
{
    DriverServiceMap table;
    for (const DriverService& service : DriverServices) {
        // The array holds each service name once, so no two entries compete for a key and the map
        // ends up with all sixteen.
        table.insert({service.name, service.type});
    }
    return table;
}

}  // namespace

const DriverServiceMap& GetDriverServiceTable()
{
    // A function-local static is initialized on the first call, and the language makes that
    // initialization thread-safe; later calls skip makeTable and return the same object.
    static const DriverServiceMap table = makeTable();
    return table;
}

}  // namespace Core::SysMod

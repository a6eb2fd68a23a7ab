#include "velk/system/IPLTable.h"

#include <cstddef>
#include <vector>

#include "platform/boot_controllers.h"

namespace Core::SysMod::IPLTable {

namespace {

constexpr std::size_t MaxEntries = 256;
const char* const TableSignature = "VYMALT";

// The platform's reader of update records, made at start-up.
class UpdateRecordProvider {
public:
    bool KeepsIPLTable() const { return plat::KeepsBootControllerTable(); }
    // Reads at most `maxEntries` records of the table with the signature;
    // returns how many it read.
    std::size_t ReadTable(const char* signature, std::size_t maxEntries, IPLEntries& entries) const
    {
        const std::vector<plat::BootControllerRecord> records = plat::ReadBootControllerTable(signature, maxEntries);
        std::size_t count = 0;
        for (; count < records.size() && count < maxEntries; ++count) {
            const plat::BootControllerRecord& record = records[count];
            entries[count] = _IPL_TABLE_ENTRY{record.bus, record.identifier, record.description, record.location};
        }
        return count;
    }
};

const UpdateRecordProvider& provider()
{
    static const UpdateRecordProvider instance;
    return instance;
}

// Read once, the first time it is asked for on a platform that keeps it.
const IPLEntries& table()
{
    static const IPLEntries entries = [] {
        IPLEntries read;
        provider().ReadTable(TableSignature, MaxEntries, read);
        return read;
    }();
    return entries;
}

uint32_t byteReversed(uint32_t value)
{
    return (value & 0xFF) << 24 | (value & 0xFF00) << 8 | (value >> 8 & 0xFF00) | value >> 24;
}

}  // namespace

bool IsSupported()
{
    return provider().KeepsIPLTable();
}

bool IsBootController(uint8_t bus, uint32_t identifier)
{
    if (!provider().KeepsIPLTable()) {
        return false;
    }
    const IPLEntries& entries = table();
    if (entries.size() == 0) {
        return false;
    }
    const _IPL_TABLE_ENTRY& first = entries.begin()->second;
    return first.bBus == bus && first.dwIdentifier == byteReversed(identifier);
}

}  // namespace Core::SysMod::IPLTable

#include "velk/system/IPLTable.h"

#include <cstddef>

namespace Core::SysMod::IPLTable {

namespace {

constexpr std::size_t MaxEntries = 256;
const char* const TableSignature = "VYMALT";

// The platform's reader of update records, made at start-up.
class UpdateRecordProvider {
public:
    bool KeepsIPLTable() const { return false; }
    // Reads at most `maxEntries` records of the table with the signature;
    // returns how many it read. This platform has none.
    std::size_t ReadTable(const char* /*signature*/, std::size_t /*maxEntries*/, IPLEntries& /*entries*/) const
    {
        return 0;
    }
};

const UpdateRecordProvider& provider()
{
    static const UpdateRecordProvider instance;
    return instance;
}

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
    const IPLEntries& entries = table();
    if (entries.size() == 0) {
        return false;
    }
    const _IPL_TABLE_ENTRY& first = entries.begin()->second;
    return first.bBus == bus && first.dwIdentifier == byteReversed(identifier);
}

}  // namespace Core::SysMod::IPLTable

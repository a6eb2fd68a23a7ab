/*
 * Serves a boot controller table that a test installs for the current machine. The test setter
 * stores a signature with its records, and the reader returns those records only to a caller that
 * asks with the same signature.
 */
#include "platform/boot_controllers.h"

#include <algorithm>
#include <utility>

#include "machine_record.h"
#include "platform/boot_controllers_testing.h"

namespace {

struct BootControllerTable {
    std::string signature;
    std::vector<plat::BootControllerRecord> records;
};

// The table of the current machine, when a test gave it one.
plat::detail::MachineRecord<BootControllerTable>& table()
{
    static plat::detail::MachineRecord<BootControllerTable> record;
    return record;
}

} // namespace

namespace plat {

bool KeepsBootControllerTable()
{
    return !table().list().empty();
}

std::vector<BootControllerRecord> ReadBootControllerTable(const std::string& signature, std::size_t maxEntries)
{
    const std::vector<BootControllerTable> kept = table().list();
    // Only the last kept table is read. No table, or a different signature, gives an empty list,
    // and a maxEntries of 0 does too.
    if (kept.empty() || kept.back().signature != signature) {
        return {};
    }
    std::vector<BootControllerRecord> records = kept.back().records;
    records.resize(std::min(records.size(), maxEntries));
    return records;
}

} // namespace plat

namespace plat::test {

void setBootControllerTable(const std::string& signature, std::vector<BootControllerRecord> records)
{
    table().take();
    table().add({signature, std::move(records)});
}

} // namespace plat::test

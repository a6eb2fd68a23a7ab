// The checks every command passes before its row's handler runs, and the
// cut to the allocation length after it.
#include <algorithm>
#include <bit>

#include "bytes.h"
#include "sense_codes.h"
#include "sim/scsi_logical_unit.h"

namespace sim::scsi {
namespace {

// A row with a service action matches only when the low five bits of byte 1 equal it. A known
// opcode with no matching service action is refused at byte 1 bit 4, and an unknown opcode is
// refused as an invalid operation code.
const CommandRow* findRow(std::span<const CommandRow> rows, const std::vector<uint8_t>& cdb, Sense* refusal) {
    bool opcodeKnown = false;
    for (const CommandRow& row : rows) {
        if (row.opcode != cdb[0]) {
            continue;
        }
        opcodeKnown = true;
        if (!row.serviceAction || (cdb.size() > 1 && (cdb[1] & 0x1F) == *row.serviceAction)) {
            return &row;
        }
    }
    *refusal = opcodeKnown ? sense::invalidFieldInCdb(1, 4) : sense::kInvalidOperationCode;
    return nullptr;
}

// A bit set outside the row's mask: INVALID FIELD IN CDB at its byte and bit.
std::optional<Sense> checkMask(const CommandRow& row, const std::vector<uint8_t>& cdb) {
    // A CDB shorter than the row's length is refused with no field pointer.
    if (cdb.size() < row.length) {
        return sense::kInvalidFieldInCdb;
    }
    for (uint8_t i = 1; i < row.length; ++i) {
        uint8_t allowed = row.mask[i];
        if (i == 1 && row.serviceAction) {
            // Service-action bits select the row, so they never count as stray.
            allowed |= 0x1F;
        }
        if (const uint8_t stray = cdb[i] & static_cast<uint8_t>(~allowed); stray != 0) {
            // bit_width minus one gives the highest stray bit; for example, stray 0x24 points at
            // bit 5.
            return sense::invalidFieldInCdb(i, static_cast<uint8_t>(std::bit_width(stray) - 1));
        }
    }
    return std::nullopt;
}

Result run(LogicalUnit& unit, std::span<const CommandRow> rows, const Command& command) {
    if (command.cdb.empty()) {
        return checkCondition(sense::kInvalidOperationCode);
    }
    Sense refusal;
    const CommandRow* row = findRow(rows, command.cdb, &refusal);
    if (row == nullptr) {
        return checkCondition(refusal);
    }
    if (auto stray = checkMask(*row, command.cdb)) {
        return checkCondition(*stray);
    }
    // The front pending attention refuses the command before its handler runs, and it is removed
    // from the queue, so each refused command consumes one.
    if (!row->passesUnitAttention) {
        if (auto attention = unit.takeUnitAttention()) {
            return checkCondition(*attention);
        }
    }
    Result result = row->handle(unit, command);
    if (row->allocationSize != 0) {
        // Read big-endian at the row's offset and width, for example bytes 3-4 for INQUIRY.
        const size_t allocation = getBigEndian(command.cdb, row->allocationOffset, row->allocationSize);
        if (result.dataIn.size() > allocation) {
            result.dataIn.resize(allocation);
        }
    }
    return result;
}

} // namespace

Result LogicalUnit::execute(const Command& command) {
    std::lock_guard<std::mutex> guard(mutex_);
    Result result = run(*this, commands(), command);
    // Only a CHECK CONDITION takes the unit's sense format. The attention check and the handler
    // both run under the unit's mutex.
    if (result.status == kCheckCondition) {
        result.senseFormat = senseFormat_;
    }
    return result;
}

} // namespace sim::scsi
